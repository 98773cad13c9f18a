#pragma once

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <functional>
#include <memory>

#include "DevNet.h"
#include "WindowParts.h"
#include "engine/ed2k/Ed2kServerSession.h"
#include "gui/MainWindow.h"

// The real main window on a simulated network of its own.
struct GuiFixture {
    devnet::DevNet net;
    std::unique_ptr<MainWindow> dialog;

    // Starts the network and builds the window, with engines of the test's own after the
    // registered ones; the window is not initialised yet.
    MainWindow& create(const Ed2kLimits& ed2kLimits = {},
                       const QList<EngineRegistration>& ownEngines = {}) {
        net.start();
        const EngineInputs inputs{
            {QStringLiteral("serverLimits"), QVariant::fromValue(ed2kLimits)}};
        dialog = std::make_unique<MainWindow>(net.hosts(), inputs, net.httpSettings(),
                                              RegisteredEngines() + ownEngines);
        return *dialog;
    }
    // Builds, initialises and shows the window, and waits for its start-up sequence.
    MainWindow& open(const Ed2kLimits& ed2kLimits = {}) {
        create(ed2kLimits);
        return run();
    }
    // Open, with some of the network's hosts changed first (an unreachable one, say).
    MainWindow& openWithHosts(const std::function<void(ServiceHosts&)>& change) {
        net.start();
        ServiceHosts hosts = net.hosts();
        change(hosts);
        dialog = std::make_unique<MainWindow>(hosts, EngineInputs{}, net.httpSettings());
        return run();
    }
    // Initialises and shows the window built, and waits for its start-up sequence.
    MainWindow& run() {
        dialog->start();
        dialog->show();
        dialog->activateWindow();
        if (!QTest::qWaitFor([this] { return window_parts::windowStartup(*dialog).isDone(); },
                             20000))
            qWarning("the start-up sequence did not end");
        return *dialog;
    }

    // eD2k servers that accept and never answer: they hold a search open.
    void addSilentEd2kServers(int count) {
        for (int i = 0; i < count; ++i) {
            devnet::Ed2kServerConfig silent;
            silent.mode = devnet::Ed2kMode::Silent;
            net.addEd2kServer(silent);
        }
    }
};
