/*
 * Keeps the log lines in a QStringList and draws only the rows inside the viewport. The vertical
 * scroll bar's value is the index of the top line. Each append shortens a line to the per-line
 * limit and adds its size to the kept total and its drawn width to a histogram. settle then drops
 * the oldest lines over capacity and puts the top line back, shifted by the count dropped. The
 * histogram lets the horizontal range follow the widest kept line without scanning every line.
 */
#include "platform/LogView.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

LogView::LogView(QWidget* parent) : QAbstractScrollArea(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    // One step is one line, since the scroll value is a line index.
    verticalScrollBar()->setSingleStep(1);
    horizontalScrollBar()->setSingleStep(20);
    viewport()->setAutoFillBackground(true);
    viewport()->setBackgroundRole(QPalette::Base);
}

int LogView::lineHeight() const
{
    return fontMetrics().lineSpacing();
}

int LogView::visibleLineCount() const
{
    // Both qMax calls avoid a zero divisor and give at least one line in a viewport shorter than a
    // line.
    return qMax(1, viewport()->height() / qMax(1, lineHeight()));
}

int LogView::firstVisibleLine() const
{
    return verticalScrollBar()->value();
}

void LogView::countWidth(const QString& line, int by)
{
    // The width is capped so that it always indexes inside the vector of MaxDrawnChars + 1 counts.
    const int width = static_cast<int>(qMin<qsizetype>(line.size(), MaxDrawnChars));
    m_widthCounts[static_cast<size_t>(width)] += by;
    // On removal, the widest width steps down to the next one still counted. For example, dropping
    // the only 80-character line while 60-character ones remain leaves 60.
    if (by > 0) m_widestChars = qMax(m_widestChars, width);
    while (m_widestChars > 0 && m_widthCounts[static_cast<size_t>(m_widestChars)] == 0) --m_widestChars;
}

void LogView::settle(int first)
{
    qsizetype dropped = 0;
    // A capacity of 0 keeps every line.
    if (m_capacity > 0) {
        while (m_keptSize > m_capacity && dropped < m_lines.size()) {
            const QString& line = m_lines.at(dropped++);
            m_keptSize -= lineSize(line);
            countWidth(line, -1);
        }
        // Dropping from the front of a QList moves no other line.
        if (dropped > 0) m_lines.remove(0, dropped);
    }
    updateScrollBars();
    verticalScrollBar()->setValue(static_cast<int>(qMax<qsizetype>(0, first - dropped)));
    viewport()->update();
}

QString LogView::shortened(const QString& line, qsizetype limit)
{
    if (limit <= 0 || lineSize(line) <= limit) return line;
    const auto note = [](qsizetype leftOut) { return QStringLiteral(" ... (%1 characters left out)").arg(leftOut); };
    // The note's own length depends on the count it gives: take the longest.
    const qsizetype room = qMax<qsizetype>(0, limit - LineAllowance - note(line.size()).size());
    return line.left(room) + note(line.size() - room);
}

void LogView::append(const QString& line)
{
    // The top line is read before adding, so settle can keep the view on it.
    const int first = firstVisibleLine();
    m_lines.append(shortened(line, lineLimit()));
    m_keptSize += lineSize(m_lines.last());
    countWidth(m_lines.last(), 1);
    settle(first);
}

void LogView::append(const QStringList& lines)
{
    const int first = firstVisibleLine();
    m_lines.reserve(m_lines.size() + lines.size());
    for (const QString& line : lines) {
        m_lines.append(shortened(line, lineLimit()));
        m_keptSize += lineSize(m_lines.last());
        countWidth(m_lines.last(), 1);
    }
    settle(first);
}

void LogView::clear()
{
    m_lines.clear();
    m_keptSize = 0;
    std::fill(m_widthCounts.begin(), m_widthCounts.end(), 0);
    m_widestChars = 0;
    settle(0);
}

void LogView::setCapacity(qsizetype capacity)
{
    m_capacity = capacity;
    // Lowering the capacity drops old lines at once. Lines already kept are not shortened again.
    settle(firstVisibleLine());
}

void LogView::scrollToTop()
{
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
}

void LogView::scrollToEnd()
{
    horizontalScrollBar()->setValue(0);
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void LogView::updateScrollBars()
{
    const int visible = visibleLineCount();
    verticalScrollBar()->setPageStep(visible);
    // The largest value leaves the last line at the bottom; with fewer lines than fit, the range
    // is 0.
    verticalScrollBar()->setRange(0, qMax(0, lineCount() - visible));
    const int charWidth = fontMetrics().horizontalAdvance(QLatin1Char('0'));
    horizontalScrollBar()->setPageStep(viewport()->width());
    // The width is estimated from the digit '0'. For example, 200 characters at 8 px plus the
    // 8-pixel margin, in a 600-pixel viewport, gives a range of 0 to 1008.
    horizontalScrollBar()->setRange(0, qMax(0, m_widestChars * charWidth + 8 - viewport()->width()));
}

void LogView::resizeEvent(QResizeEvent* e)
{
    QAbstractScrollArea::resizeEvent(e);
    updateScrollBars();
}

void LogView::paintEvent(QPaintEvent*)
{
    QPainter p(viewport());
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
    const int h = lineHeight();
    const int first = firstVisibleLine();
    // One more row covers a partly shown line at the bottom.
    const int count = visibleLineCount() + 1;
    const int x = 4 - horizontalScrollBar()->value();
    for (int i = 0; i < count && first + i < lineCount(); ++i) {
        const QString& line = m_lines.at(first + i);
        // Very long lines (a whole file as hex) are drawn cut: drawing millions
        // of glyphs would freeze the window.
        const QString shown = line.size() > MaxDrawnChars
            ? line.left(MaxDrawnChars) + QStringLiteral(" ... (%1 characters)").arg(line.size())
            : line;
        p.drawText(x, i * h + fontMetrics().ascent() + 2, shown);
    }
}

void LogView::keyPressEvent(QKeyEvent* e)
{
    // There is no selection, so both keys copy every kept line.
    if (e->matches(QKeySequence::Copy) || e->matches(QKeySequence::SelectAll)) {
        QApplication::clipboard()->setText(text());
        return;
    }
    switch (e->key()) {
    case Qt::Key_Home: scrollToTop(); return;
    case Qt::Key_End: scrollToEnd(); return;
    default: QAbstractScrollArea::keyPressEvent(e);
    }
}

void LogView::contextMenuEvent(QContextMenuEvent* e)
{
    QMenu menu(this);
    // Copies the full kept text, not the cut form that is drawn.
    menu.addAction(tr("Copy All"), this, [this] { QApplication::clipboard()->setText(text()); });
    menu.exec(e->globalPos());
}
