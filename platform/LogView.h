#pragma once
// The console's memo: a read-only list of log lines that stays fast with
// hundreds of thousands of lines and with single lines of millions of
// characters, because it lays out only the lines on screen.
#include <QAbstractScrollArea>
#include <QStringList>

class LogView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit LogView(QWidget* parent = nullptr);

    // Adds a last line; the view stays where it is.
    void append(const QString& line);
    // Adds lines at the end in order, as many appends would.
    void append(const QStringList& lines);
    const QStringList& lines() const { return m_lines; }
    int lineCount() const { return static_cast<int>(m_lines.size()); }
    void clear();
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
    void updateScrollBars();
    int lineHeight() const;
    static constexpr int MaxDrawnChars = 4000;

    QStringList m_lines;
    int m_widestChars = 0;
};
