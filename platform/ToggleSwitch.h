#pragma once
// The on/off switch control: a checkable button drawn as a sliding switch.
// `switched` fires whenever the state changes, by the user or by code.
#include <QAbstractButton>
#include <QColor>

class ToggleSwitch : public QAbstractButton {
    Q_OBJECT
    // The knob's colour as a look gives it (qproperty-knobColor); without one
    // the knob takes the palette's base colour.
    Q_PROPERTY(QColor knobColor READ knobColor WRITE setKnobColor)
public:
    explicit ToggleSwitch(QWidget* parent = nullptr);
    QSize sizeHint() const override;
    bool isOn() const { return isChecked(); }
    void setOn(bool on) { setChecked(on); }
    QColor knobColor() const { return m_knobColor; }
    void setKnobColor(const QColor& c)
    {
        m_knobColor = c;
        update();
    }

signals:
    void switched(bool on);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor m_knobColor;
};
