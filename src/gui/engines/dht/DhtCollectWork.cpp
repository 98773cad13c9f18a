#include "gui/engines/dht/DhtCollectWork.h"

#include <QSettings>
#include <algorithm>
#include <climits>

#include "engine/dht/DhtCollector.h"
#include "engine/dht/DhtEngine.h"
#include "gui/StoredSettings.h"

DhtCollectSettings DhtCollectSettings::read(const QSettings& file) {
    DhtCollectSettings settings;
    settings.on = file.value(QLatin1String(kOnKey), false).toBool();
    bool ok = false;
    const int rate = file.value(QLatin1String(kRateKey)).toInt(&ok);
    if (ok) settings.rateKiB = std::clamp(rate, 0, kMaxRateKiB);
    const int cap = file.value(QLatin1String(kDiskCapKey)).toInt(&ok);
    if (ok) settings.diskCapMiB = std::clamp(cap, kMinDiskCapMiB, kMaxDiskCapMiB);
    return settings;
}

void DhtCollectSettings::write(QSettings& file) const {
    file.setValue(QLatin1String(kOnKey), on);
    file.setValue(QLatin1String(kRateKey), rateKiB);
    file.setValue(QLatin1String(kDiskCapKey), diskCapMiB);
}

DhtCollectWork::DhtCollectWork(QObject* parent)
    : EngineWindowWork(parent), m_collector(new DhtCollector(this)) {
    connect(m_collector, &DhtCollector::progressChanged, this, &DhtCollectWork::showState);
    connect(m_collector, &DhtCollector::torrentsStored, this, [this] {
        showState();
        // The engine is offered once the index holds anything.
        if (!m_offerTold) {
            m_offerTold = true;
            emit offerChanged();
        }
    });
    connect(m_collector, &DhtCollector::storeFailed, this, [this](const QString& why) {
        m_problem = tr("无法写入索引：%1").arg(why);
        showState();
    });
    connect(m_collector, &DhtCollector::failed, this, [this](const QString& why) {
        m_problem = tr("已停止：%1").arg(why);
        showState();
    });
}

DhtCollectWork::~DhtCollectWork() {
    end();
}

bool DhtCollectWork::isRunning() const {
    return m_collector->isRunning();
}

void DhtCollectWork::apply(StoredSettings* settings, const EngineSettingValues& values) {
    const DhtCollectSettings wanted =
        settings != nullptr ? DhtCollectSettings::read(settings->file()) : DhtCollectSettings{};
    const QString path = DhtIndex::pathOf(values.value(QLatin1String(DhtEngine::kIndexKey)));
    if (!wanted.on) {
        stop();
        return;
    }
    if (isRunning() && wanted == m_settings && path == m_indexPath) return;
    // New caps or another index: the crawl starts again with them.
    m_collector->stop();
    m_settings = wanted;
    m_indexPath = path;
    m_problem.clear();
    m_offerTold = false;
    DhtCrawlSettings crawl = DhtCrawlSettings::fromEnvironment();
    crawl.bytesPerSecond = wanted.rateKiB * 1024;
    m_collector->start(path, crawl, static_cast<qint64>(wanted.diskCapMiB) << 20);
    showState();
}

void DhtCollectWork::end() {
    m_collector->stop();
}

void DhtCollectWork::stop() {
    m_collector->stop();
    m_settings.on = false;
    m_problem.clear();
    showState();
}

QString DhtCollectWork::stateText() const {
    if (!m_problem.isEmpty()) return m_problem;
    if (!isRunning()) return tr("未开启");
    const DhtCrawlProgress& progress = m_collector->progress();
    if (progress.nodesAsked == 0 && m_collector->stored() == 0) return tr("正在连接 DHT 网络…");
    const int indexed = static_cast<int>(std::min<qint64>(m_collector->indexed(), INT_MAX));
    return tr("正在收集：已收集 %n 个种子，每分钟 %1 个", nullptr, indexed)
        .arg(progress.fetchedPerMinute, 0, 'f', 0);
}

void DhtCollectWork::showState() {
    emit stateChanged(stateText());
}
