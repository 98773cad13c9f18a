#pragma once

#include <QString>

#include "gui/engines/EngineWindowWork.h"

class DhtCollector;
class QSettings;

// The window's background collection of DHT torrents as the settings file keeps it: off in a
// fresh profile; the crawl's bandwidth cap (its session's upload and download rate) and the
// index's disk cap.
struct DhtCollectSettings {
    static constexpr char kOnKey[] = "dht/collect";
    static constexpr char kRateKey[] = "dht/collectRateKiB";
    static constexpr char kDiskCapKey[] = "dht/diskCapMiB";
    static constexpr int kDefaultRateKiB = 512;
    static constexpr int kMaxRateKiB = 1000000;
    static constexpr int kDefaultDiskCapMiB = 2048;
    static constexpr int kMinDiskCapMiB = 16;
    static constexpr int kMaxDiskCapMiB = 1 << 20;  // 1 TiB

    bool on = false;
    int rateKiB = kDefaultRateKiB;  // KiB/s; 0: no cap
    int diskCapMiB = kDefaultDiskCapMiB;

    // Values out of range are brought into it.
    static DhtCollectSettings read(const QSettings& file);
    void write(QSettings& file) const;
    bool operator==(const DhtCollectSettings&) const = default;
};

// Collects DHT torrents into the index while the window is open and the settings ask for it:
// the crawl runs on threads of its own (DhtCollector), started, stopped or restarted with new
// caps as soon as the settings are saved, and ended with the window.
class DhtCollectWork : public EngineWindowWork {
    Q_OBJECT
public:
    explicit DhtCollectWork(QObject* parent = nullptr);
    ~DhtCollectWork() override;

    void apply(StoredSettings* settings, const EngineSettingValues& values) override;
    void end() override;
    QString stateText() const override;

    bool isRunning() const;
    // The crawl's index file while it runs (or last ran).
    const QString& indexPath() const { return m_indexPath; }
    DhtCollector& collector() { return *m_collector; }

private:
    void stop();
    void showState();

    DhtCollector* m_collector;
    DhtCollectSettings m_settings;  // what the crawl runs with
    QString m_indexPath;
    QString m_problem;
    bool m_offerTold = false;
};
