#pragma once
// The on/off switch control: a checkable button drawn as a sliding switch.
// `switched` fires whenever the state changes, by the user or by code. Space
// turns it over; the arrow keys do nothing on it.
#include <QAbstractButton>

class ToggleSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit ToggleSwitch(QWidget* parent = nullptr);
    QSize sizeHint() const override;
    bool isOn() const { return isChecked(); }
    void setOn(bool on) { setChecked(on); }
    // Where the sliding track is drawn, its outline centred on the edge; the
    // margin around it holds the focus ring.
    QRectF track() const;

signals:
    void switched(bool on);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent*) override;
};
