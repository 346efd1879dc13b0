// The peer of the start-up benchmarks: a bare Qt Widgets window of the main
// window's size holding one label, started and shown the way the editor is.
#include <QApplication>
#include <QLabel>
#include <QWidget>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Bare window"));
    window.setFixedSize(400, 392);
    window.move(37, 31);
    QLabel label(QStringLiteral("Bare window"), &window);
    label.move(9, 39);
    window.show();
    return app.exec();
}
