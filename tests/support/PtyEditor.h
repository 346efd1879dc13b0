// The editor linked to the pty pedal emulator through the tty backend, as the
// program runs it, for the benchmarks that measure the real line.
#pragma once

#include "editor/main.h"
#include "link/Communication.h"
#include "link/ftd2xx/Backend.h"
#include "tests/support/EditorFixture.h"
#include "tests/support/PtyPedal.h"

#include <QTimer>
#include <memory>

struct PtyEditor {
    PtyPedal pedal;
    std::unique_ptr<EditorFixture> fx;
    bool linked = false;

    explicit PtyEditor(const QStringList& emulatorArguments) : pedal(emulatorArguments)
    {
        if (!pedal.started()) return;
        EditorFixture::Options o;
        o.createForms = false;
        o.realSleep = true;
        fx = std::make_unique<EditorFixture>(o);
        qputenv("ZELVO_EMULATED_BRIDGES", ("ZLV00001=" + pedal.path()).toUtf8());
        ftd2xx::InstallBackend(nullptr);
        CreateForms();
        qunsetenv("ZELVO_EMULATED_BRIDGES");
        Communication::DeviceSerialNumber = QStringLiteral("ZLV00001");
        linked = Communication::ConnectDevice();
        MainUnit::Linked = linked;
        formMain->EnableEditorObjects();
        formMain->Timer_USB_read->start();
    }
    ~PtyEditor()
    {
        fx.reset();
        ftd2xx::InstallBackend(nullptr);
        pedal.stop();
    }
};
