#pragma once
// The console's memo: a read-only list of log lines that stays fast with
// hundreds of thousands of lines and with single lines of millions of
// characters, because it lays out only the lines on screen.
#include <QAbstractScrollArea>
#include <QStringList>

#include <vector>

class LogView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit LogView(QWidget* parent = nullptr);

    // Adds a last line; the view stays on the lines it shows.
    void append(const QString& line);
    // Adds lines at the end in order, as many appends would.
    void append(const QStringList& lines);
    const QStringList& lines() const { return m_lines; }
    int lineCount() const { return static_cast<int>(m_lines.size()); }
    void clear();

    // As a terminal's scrollback: only the newest lines whose sizes add up to
    // at most `capacity` are kept, older ones are dropped whole. No line may
    // take more than a quarter of it: a longer one is kept shortened to that,
    // with a note of how many characters were left out, so that one long line
    // never takes the lines before it along. 0 keeps every line whole.
    void setCapacity(qsizetype capacity);
    qsizetype capacity() const { return m_capacity; }
    // What the kept lines add up to.
    qsizetype keptSize() const { return m_keptSize; }
    // A line counts its characters and LineAllowance more, for what keeping
    // a line costs besides its text, so that short lines are bounded as well.
    static constexpr qsizetype LineAllowance = 32;
    static qsizetype lineSize(const QString& line) { return line.size() + LineAllowance; }
    // The most one line may take of the capacity.
    qsizetype lineLimit() const { return m_capacity / 4; }
    // `line` shortened to at most `limit` (in lineSize), ending in the note
    // " ... (N characters left out)"; unchanged when it fits.
    static QString shortened(const QString& line, qsizetype limit);

    void scrollToTop();
    void scrollToEnd();
    // Index of the first line shown at the top of the view.
    int firstVisibleLine() const;
    int visibleLineCount() const;
    // All lines joined with line feeds, as the clipboard gets them.
    QString text() const { return m_lines.join(QLatin1Char('\n')); }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void contextMenuEvent(QContextMenuEvent*) override;

private:
    // After lines were added: drops the oldest lines until the rest fit the
    // capacity, and keeps the view on the lines it showed from `first` on.
    void settle(int first);
    // Counts a line's drawn width in or out of m_widthCounts.
    void countWidth(const QString& line, int by);
    void updateScrollBars();
    int lineHeight() const;
    static constexpr int MaxDrawnChars = 4000;

    QStringList m_lines;
    qsizetype m_capacity = 0;
    qsizetype m_keptSize = 0;
    // How many kept lines have each drawn width (0 to MaxDrawnChars), so that
    // the widest is known again once the widest lines are dropped.
    std::vector<int> m_widthCounts = std::vector<int>(MaxDrawnChars + 1, 0);
    int m_widestChars = 0;
};
