#pragma once
// The effect description window: the algorithm's page from the maker's web
// server, beside the parameter panel.
#include <QUrl>
#include <QWidget>

class QWebEngineView;

class tformFXInfo : public QWidget {
    Q_OBJECT
public:
    explicit tformFXInfo(QWidget* parent = nullptr);
    void showDescription();
    // The browser control, made when the first description is shown: the
    // browser engine and its helper processes start with it, and most
    // sessions never show a page.
    QWebEngineView* browser();

    QWebEngineView* WebBrowser1 = nullptr;

    // The page address last given to the browser control.
    QUrl address() const { return m_address; }

private:
    QUrl m_address;
};

extern tformFXInfo* formFXInfo;
