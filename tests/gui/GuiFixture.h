#pragma once

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <functional>
#include <memory>

#include "DevNet.h"
#include "engine/ed2k/Ed2kServerSession.h"
#include "gui/MainWindow.h"

// The real main window on a simulated network of its own.
struct GuiFixture {
    devnet::DevNet m_net;
    std::unique_ptr<MainWindow> m_dialog;

    // Starts the network and builds the window; the window is not initialised yet.
    MainWindow& Create(const Ed2kLimits& ed2kLimits = {}) {
        m_net.Start();
        const EngineInputs inputs{
            {QStringLiteral("serverLimits"), QVariant::fromValue(ed2kLimits)}};
        m_dialog = std::make_unique<MainWindow>(m_net.hosts(), inputs, m_net.httpSettings());
        return *m_dialog;
    }
    // Builds, initialises and shows the window, and waits for its start-up sequence.
    MainWindow& Open(const Ed2kLimits& ed2kLimits = {}) {
        Create(ed2kLimits);
        return Run();
    }
    // Open, with some of the network's hosts changed first (an unreachable one, say).
    MainWindow& OpenWithHosts(const std::function<void(ServiceHosts&)>& change) {
        m_net.Start();
        ServiceHosts hosts = m_net.hosts();
        change(hosts);
        m_dialog = std::make_unique<MainWindow>(hosts, EngineInputs{}, m_net.httpSettings());
        return Run();
    }
    // Initialises and shows the window built, and waits for its start-up sequence.
    MainWindow& Run() {
        m_dialog->start();
        m_dialog->show();
        m_dialog->activateWindow();
        if (!QTest::qWaitFor([this] { return m_dialog->startupDone(); }, 20000))
            qWarning("the start-up sequence did not end");
        return *m_dialog;
    }

    // eD2k servers that accept and never answer: they hold a search open.
    void AddSilentEd2kServers(int count) {
        for (int i = 0; i < count; ++i) {
            devnet::Ed2kServerConfig silent;
            silent.mode = devnet::Ed2kMode::Silent;
            m_net.AddEd2kServer(silent);
        }
    }
};
