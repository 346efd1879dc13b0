#pragma once
// While a modal window is up, Qt keeps the window manager's close from every
// window it blocks. For a window whose close must still be heard then (the
// main window during the updater's download, whose close ends the download
// and the editor), this hands that close to the window's own close road.
#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QPointer>
#include <QWidget>

namespace Platform {

// From its construction to its end, the window manager's close of `window`
// reaches `window->close()` even while a modal window blocks it. Does
// nothing where the window system is not X11.
class CloseThroughModality : public QObject, public QAbstractNativeEventFilter {
public:
    explicit CloseThroughModality(QWidget* window, QObject* parent = nullptr);
    ~CloseThroughModality() override;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    QPointer<QWidget> m_window;
    quint32 m_protocols = 0;
    quint32 m_delete = 0;
};

} // namespace Platform
