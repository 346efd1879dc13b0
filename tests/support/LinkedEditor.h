// The editor with its in-process pedal listed from the start and opened as
// linking leaves it; the record of the bridge starts empty.
#pragma once

#include "editor/main.h"
#include "link/Communication.h"
#include "tests/support/EditorFixture.h"
#include "tools/pedal-emulator/InProcessBridge.h"

#include <QList>

struct LinkedEditor {
    EditorFixture fx{attached()};
    std::shared_ptr<pedal::InProcessBridge> bridge = fx.bridge;

    static EditorFixture::Options attached()
    {
        EditorFixture::Options o;
        o.pedalAttached = true;
        return o;
    }
    LinkedEditor()
    {
        Communication::DeviceSerialNumber = QStringLiteral("ZLV00001");
        Communication::ConnectDevice();
        MainUnit::Linked = true;
        formMain->EnableEditorObjects();
        bridge->clearLog();
        fx.dialogs.clear();
    }
    pedal::PedalModel& pedal() { return bridge->pedal(); }
    // The bytes of each write, in order.
    QList<pedal::Bytes> writes() const
    {
        QList<pedal::Bytes> out;
        for (const auto& c : bridge->writes()) out << c.data;
        return out;
    }
};
