#pragma once
// The effect description window: the algorithm's page from the maker's web
// server, beside the parameter panel.
#include <QWidget>

class QWebEngineView;

class tformFXInfo : public QWidget {
    Q_OBJECT
public:
    explicit tformFXInfo(QWidget* parent = nullptr);
    void showDescription();

    QWebEngineView* WebBrowser1;
};

extern tformFXInfo* formFXInfo;
