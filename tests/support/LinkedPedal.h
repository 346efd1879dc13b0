// The fixture's in-process pedal, attached and opened at the application's
// line settings, and linked, as linking leaves it; its record starts empty.
#pragma once

#include "editor/main.h"
#include "link/Communication.h"
#include "link/D2XXUnit.h"
#include "tests/support/EditorFixture.h"

#include <QByteArray>
#include <QStringList>

class LinkedPedal {
public:
    // effectId -1: nothing stored.
    explicit LinkedPedal(EditorFixture& fx, int effectId = -1, std::uint8_t effectVersion = 1)
        : bridge(fx.bridge)
    {
        bridge->devices()[0].attached = true;
        model().app().effectId = effectId;
        model().app().effectVersion = effectVersion;
        Communication::SetSerialParams(Communication::NormalLineSettings);
        D2XXUnit::Open_USB_Device_By_Serial_Number(QStringLiteral("ZLV00001"));
        D2XXUnit::SetFTBaudRate();
        D2XXUnit::SetFTDataCharacteristics();
        MainUnit::Linked = true;
        if (formMain) formMain->EnableEditorObjects();
        bridge->clearLog();
    }
    ~LinkedPedal() { D2XXUnit::CloseFTDevice(); }
    LinkedPedal(const LinkedPedal&) = delete;
    LinkedPedal& operator=(const LinkedPedal&) = delete;

    pedal::PedalModel& model() { return bridge->pedal(); }
    // The writes since the last clear, one by one, each as hex text.
    QStringList writes() const
    {
        QStringList out;
        for (const auto& w : bridge->writes())
            out << QByteArray(reinterpret_cast<const char*>(w.data.data()), qsizetype(w.data.size())).toHex().toUpper();
        return out;
    }
    void clear() { bridge->clearLog(); }

    std::shared_ptr<pedal::InProcessBridge> bridge;
};
