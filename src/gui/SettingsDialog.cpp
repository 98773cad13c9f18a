#include "gui/SettingsDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <QCoreApplication>

#include "engine/downloaders/DownloadServerSettings.h"
#include "engine/registry/EngineRegistry.h"
#include "engine/startup/SettingFiles.h"
#include "gui/BackgroundJob.h"
#include "gui/DownloadServersEditor.h"
#include "gui/StoredSettings.h"
#include "gui/UserMessages.h"
#include "gui/engines/EngineSettingEditor.h"
#include "gui/engines/EngineWindowParts.h"

namespace {

struct HostLabel {
    const char* key;
    const char* label;
};
constexpr HostLabel kHostLabels[] = {
    {"hosts/service", QT_TRANSLATE_NOOP("SettingsDialog", "服务主机：")},
    {"hosts/stats", QT_TRANSLATE_NOOP("SettingsDialog", "统计主机：")},
    {"hosts/netdisk", QT_TRANSLATE_NOOP("SettingsDialog", "百度网盘主机：")},
    {"hosts/passport", QT_TRANSLATE_NOOP("SettingsDialog", "百度登录主机：")},
    {"hosts/vcode", QT_TRANSLATE_NOOP("SettingsDialog", "验证码主机：")},
    {"ed2k/serverMet", QT_TRANSLATE_NOOP("SettingsDialog", "server.met 文件：")},
};

// A field whose environment variable is set shows its value and cannot be edited: the
// variable wins over the file. Returns whether it was locked.
bool LockToEnvironment(QLineEdit* edit, const char* variable);

// What a local source is, for the user.
QString SourceLabel(const LocalSource& source) {
    if (source.id == QLatin1String(LocalSource::kAmuleServers))
        return SettingsDialog::tr("aMule 服务器列表（server.met）");
    if (source.id == QLatin1String(LocalSource::kAmuleNodes))
        return SettingsDialog::tr("aMule Kad 节点（nodes.dat）");
    if (source.id == QLatin1String(LocalSource::kJackett))
        return SettingsDialog::tr("Jackett 索引器");
    return SettingsDialog::tr("Prowlarr 索引器");
}

// Whether an engine declares the setting of key: the engine's own row shows it then.
bool DeclaredByAnEngine(const char* key) {
    for (const EngineRegistration& engine : RegisteredEngines())
        for (const EngineSetting& setting : engine.settings)
            if (setting.key == QLatin1String(key)) return true;
    return false;
}

bool LockToEnvironment(QLineEdit* edit, const char* variable) {
    if (qEnvironmentVariableIsEmpty(variable)) return false;
    edit->setText(qEnvironmentVariable(variable));
    edit->setEnabled(false);
    edit->setToolTip(SettingsDialog::tr("由环境变量 %1 设定").arg(QLatin1String(variable)));
    return true;
}

}  // namespace

SettingsDialog::SettingsDialog(StoredSettings& settings, QWidget* parent,
                               const QHash<QString, EngineWindowWork*>& work)
    : QDialog(parent), m_settings(settings) {
    setWindowTitle(tr("设置"));
    auto* form = new QFormLayout;
    const ServiceHosts hosts = settings.fileHosts();
    for (const HostSetting& setting : kHostSettings) {
        if (DeclaredByAnEngine(setting.key)) continue;
        auto* edit = new QLineEdit(hosts.*setting.member, this);
        if (!LockToEnvironment(edit, setting.variable))
            edit->setToolTip(
                tr("主机名或 主机:端口；环境变量 %1 优先").arg(QLatin1String(setting.variable)));
        QString label = QString::fromLatin1(setting.key);
        for (const HostLabel& known : kHostLabels)
            if (QLatin1String(known.key) == QLatin1String(setting.key)) label = tr(known.label);
        edit->setObjectName(QStringLiteral("field-") + QLatin1String(setting.key));
        m_fields.insert(QString::fromLatin1(setting.key), edit);
        if (const SettingFile* file = FindSettingFile(QString::fromLatin1(setting.key)))
            form->addRow(label, fileRow(edit, *file));
        else
            form->addRow(label, edit);
    }

    // What each engine declares (its site, its limits), under the engine's own labels.
    for (const EngineRegistration& engine : RegisteredEngines()) {
        for (const EngineSetting& setting : engine.settings) {
            // An editor of the engine's own (an indexer list, its keys never shown).
            const EngineWindowParts* parts = FindEngineWindowParts(engine.id);
            if (parts != nullptr && parts->settingEditor) {
                if (EngineSettingEditor* editor = parts->settingEditor(setting, settings, this)) {
                    m_editors.insert(setting.key, editor);
                    form->addRow(EngineText(setting.label), editor);
                    continue;
                }
            }
            auto* edit = new QLineEdit(settings.file().value(setting.key).toString(), this);
            edit->setPlaceholderText(setting.defaultValue);
            const QByteArray variable = setting.variable.toLatin1();
            if (!LockToEnvironment(edit, variable.constData()))
                edit->setToolTip(
                    tr("空：%1；环境变量 %2 优先").arg(setting.defaultValue, setting.variable));
            edit->setObjectName(QStringLiteral("field-") + setting.key);
            m_fields.insert(setting.key, edit);
            m_engineKeys << setting.key;
            if (const SettingFile* file = FindSettingFile(setting.key))
                form->addRow(EngineText(setting.label), fileRow(edit, *file));
            else
                form->addRow(EngineText(setting.label), edit);
        }
    }
    // The engines' own sections, under their names.
    for (const EngineRegistration& engine : RegisteredEngines()) {
        const EngineWindowParts* parts = FindEngineWindowParts(engine.id);
        if (parts == nullptr || !parts->settingsSection) continue;
        if (EngineSettingEditor* section =
                parts->settingsSection(settings, work.value(engine.id), this)) {
            m_sections.insert(engine.id, section);
            form->addRow(tr("%1：").arg(EngineText(engine.label)), section);
        }
    }

    const PlayerSettings player = settings.filePlayer();
    const struct {
        const char* key;
        const char* label;
        QString value;
        const char* placeholder;
    } playerFields[] = {
        {StoredSettings::kPlayerProgramKey, QT_TRANSLATE_NOOP("SettingsDialog", "播放器："),
         player.program,
         QT_TRANSLATE_NOOP("SettingsDialog", "mpv、vlc … 或完整路径；空：自动查找")},
        {StoredSettings::kPlayerMagnetKey,
         QT_TRANSLATE_NOOP("SettingsDialog", "磁力链接播放命令："), player.magnetTemplate,
         QT_TRANSLATE_NOOP("SettingsDialog",
                           "空：由 Quimb 边下边播，交给播放器；也可写 webtorrent {link} --mpv")},
        {StoredSettings::kPlayerEd2kKey, QT_TRANSLATE_NOOP("SettingsDialog", "电驴链接播放命令："),
         player.ed2kTemplate, QT_TRANSLATE_NOOP("SettingsDialog", "空：播放器 {link}")},
    };
    for (const auto& field : playerFields) {
        auto* edit = new QLineEdit(field.value, this);
        edit->setPlaceholderText(tr(field.placeholder));
        if (QLatin1String(field.key) != QLatin1String(StoredSettings::kPlayerProgramKey))
            edit->setToolTip(
                tr("{link} 与 {name} 各代表一个完整参数；"
                   "以“-”开头的文件名不会单独作为参数交给播放器，"
                   "可写成 --meta-title={name}"));
        else
            LockToEnvironment(edit, kPlayerVariable);
        edit->setObjectName(QStringLiteral("field-") + QLatin1String(field.key));
        m_fields.insert(QString::fromLatin1(field.key), edit);
        form->addRow(tr(field.label), edit);
    }
    // What the user already runs: used for the settings left empty above, unless turned off.
    auto* sources = new QVBoxLayout;
    m_sourceRows = new QVBoxLayout;
    sources->addLayout(m_sourceRows);
    auto* findAgain = new QPushButton(tr("重新检测"), this);
    findAgain->setObjectName(QStringLiteral("findSourcesButton"));
    findAgain->setToolTip(tr("再次查找本机的 aMule（~/.aMule）、Jackett 与 Prowlarr 的配置文件"));
    connect(findAgain, &QPushButton::clicked, this, [this] {
        QList<LocalSource> found;
        if (qEnvironmentVariable("QUIMB_LOCAL_SOURCES") != QLatin1String("off"))
            found = FindLocalSources(QDir::homePath());
        // A Prowlarr's indexers as they were asked at start, when it is still there.
        for (LocalSource& source : found)
            for (const LocalSource& known : std::as_const(m_localSources))
                if (source.id == known.id && source.origin == known.origin) source = known;
        setLocalSources(found);
        m_sourcesFound = true;
    });
    auto* findRow = new QHBoxLayout;
    findRow->addWidget(findAgain);
    findRow->addStretch();
    sources->addLayout(findRow);
    form->addRow(tr("本机已有的来源："), sources);
    setLocalSources({});

    // The language is chosen once at start: a change applies at the next one.
    m_language = new QComboBox(this);
    m_language->setObjectName(QStringLiteral("languageBox"));
    m_language->addItem(tr("跟随系统"), QString());
    m_language->addItem(QStringLiteral("中文"), QStringLiteral("zh"));
    m_language->addItem(QStringLiteral("English"), QStringLiteral("en"));
    m_language->setCurrentIndex(std::max(0, m_language->findData(settings.language())));
    m_language->setToolTip(tr("环境变量 QUIMB_LANG 优先"));
    auto* languageRow = new QHBoxLayout;
    languageRow->addWidget(m_language);
    languageRow->addWidget(new QLabel(tr("下次启动时生效"), this));
    languageRow->addStretch();
    form->addRow(tr("语言："), languageRow);

    m_history = new QCheckBox(tr("记住搜索过的关键词和标签页"), this);
    m_history->setObjectName(QStringLiteral("historyBox"));
    m_history->setChecked(settings.keepsSearchHistory());
    form->addRow(tr("搜索历史："), m_history);
    m_downloaders = new DownloadServersEditor(this);
    m_downloaders->setServers(DownloadServersFromEnvironment(ReadDownloadServers(settings.file())));
    m_downloaders->setReadOnly(!qEnvironmentVariableIsEmpty(kDownloadersVariable));
    form->addRow(tr("下载服务器："), m_downloaders);

    m_fetchStatus = new QLabel(this);
    m_fetchStatus->setObjectName(QStringLiteral("settingFileStatus"));
    m_fetchStatus->setWordWrap(true);
    m_fetchStatus->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_fetchStatus->hide();

    auto* note = new QLabel(tr("主机与 server.met 的更改在下次启动时生效，播放器的更改立即生效。\n"
                               "设置文件：%1")
                                .arg(settings.path()),
                            this);
    note->setWordWrap(true);
    note->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(tr("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(tr("取消"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    setMinimumWidth(680);  // the templates' hints whole
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_fetchStatus);
    layout->addWidget(note);
    layout->addWidget(buttons);
}

void SettingsDialog::accept() {
    // Fields set by the environment keep the file's own value.
    ServiceHosts hosts = m_settings.fileHosts();
    for (const HostSetting& setting : kHostSettings) {
        const QLineEdit* edit = m_fields.value(QString::fromLatin1(setting.key));
        if (edit != nullptr && edit->isEnabled()) hosts.*setting.member = edit->text().trimmed();
    }
    m_settings.setFileHosts(hosts);
    if (qEnvironmentVariableIsEmpty(kDownloadersVariable))
        WriteDownloadServers(m_settings.file(), m_downloaders->servers());
    for (const QString& key : std::as_const(m_engineKeys)) {
        const QLineEdit* edit = m_fields.value(key);
        if (!edit->isEnabled()) continue;
        if (edit->text().trimmed().isEmpty())
            m_settings.file().remove(key);  // the engine's default then applies
        else
            m_settings.file().setValue(key, edit->text().trimmed());
    }
    // Work a saved setting starts is owned by the window, so that it outlives this dialog.
    QObject* owner = parent() != nullptr ? parent() : static_cast<QObject*>(this);
    for (EngineSettingEditor* editor : std::as_const(m_editors))
        if (SettingsWork* work = editor->save(m_settings, owner)) m_work = work;
    for (EngineSettingEditor* section : std::as_const(m_sections))
        if (SettingsWork* work = section->save(m_settings, owner)) m_work = work;
    PlayerSettings player = m_settings.filePlayer();
    const auto text = [this](const char* key) {
        return m_fields.value(QString::fromLatin1(key))->text();
    };
    if (m_fields.value(QString::fromLatin1(StoredSettings::kPlayerProgramKey))->isEnabled())
        player.program = text(StoredSettings::kPlayerProgramKey);
    player.magnetTemplate = text(StoredSettings::kPlayerMagnetKey);
    player.ed2kTemplate = text(StoredSettings::kPlayerEd2kKey);
    m_settings.setFilePlayer(player);
    m_settings.setKeepsSearchHistory(m_history->isChecked());
    m_settings.setLanguage(m_language->currentData().toString());
    // Sources turned off stay off while they are not found, should they come back.
    QStringList disabled = m_settings.disabledLocalSources();
    for (qsizetype i = 0; i < m_sourceBoxes.size(); ++i) {
        disabled.removeAll(m_localSources[i].id);
        if (!m_sourceBoxes[i]->isChecked()) disabled << m_localSources[i].id;
    }
    disabled.removeDuplicates();
    m_settings.setDisabledLocalSources(disabled);
    if (const QString why = m_settings.save(); !why.isEmpty())
        showMessage(this,
                    tr("设置无法保存到 %1（%2）。\n\n"
                       "这些设置在本次运行中仍然有效，但下次启动时不会保留。")
                        .arg(m_settings.path(), why),
                    tr("设置"), QMessageBox::Warning);
    QDialog::accept();
}

SettingsWork* SettingsDialog::settingsWork() const {
    return m_work;
}

void SettingsDialog::setLocalSources(const QList<LocalSource>& sources) {
    m_localSources = sources;
    m_sourceBoxes.clear();
    while (QLayoutItem* item = m_sourceRows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (sources.isEmpty()) {
        auto* none = new QLabel(tr("未找到。装有 aMule、Jackett 或 Prowlarr 时，"
                                   "其服务器列表、Kad 节点与索引器会自动使用。"),
                                this);
        none->setWordWrap(true);
        m_sourceRows->addWidget(none);
        return;
    }
    const QStringList disabled = m_settings.disabledLocalSources();
    for (const LocalSource& source : sources) {
        // A path under the home folder as the user writes it: the row stays narrow enough.
        QString origin = QDir::toNativeSeparators(source.origin);
        const QString home = QDir::homePath();
        if (!home.isEmpty() && home != QLatin1String("/") &&
            origin.startsWith(home + QLatin1Char('/')))
            origin = QStringLiteral("~") + origin.sliced(home.size());
        QString text = SourceLabel(source) + tr("：") + origin;
        if (!source.problem.isEmpty()) text += tr("（无法使用：%1）").arg(source.problem);
        auto* box = new QCheckBox(text, this);
        box->setObjectName(QStringLiteral("source-") + source.id);
        box->setChecked(!disabled.contains(source.id));
        box->setToolTip(source.origin + tr("\n相应设置留空时使用；不会复制到 Quimb 的设置文件"));
        m_sourceBoxes << box;
        m_sourceRows->addWidget(box);
    }
}

QLayout* SettingsDialog::fileRow(QLineEdit* edit, const SettingFile& file) {
    auto* row = new QHBoxLayout;
    row->addWidget(edit);
    auto* browse = new QPushButton(tr("浏览..."), this);
    browse->setEnabled(edit->isEnabled());
    const QString key = file.key;
    const QString name = file.fileName;
    connect(browse, &QPushButton::clicked, this, [this, edit, name] {
        const QString chosen = QFileDialog::getOpenFileName(
            this, tr("选择 %1").arg(name), edit->text(),
            tr("%1 (*.%2);;所有文件 (*)").arg(name, QFileInfo(name).suffix()));
        if (!chosen.isEmpty()) edit->setText(chosen);
    });
    row->addWidget(browse);
    auto* fetch = new QPushButton(tr("从网址获取..."), this);
    fetch->setObjectName(QStringLiteral("fetch-") + key);
    fetch->setEnabled(edit->isEnabled());
    fetch->setToolTip(tr("下载一次 %1，检查后保存在 %2")
                          .arg(name, QDir::toNativeSeparators(FetchedSettingFilesFolder())));
    connect(fetch, &QPushButton::clicked, this, [this, key, name] {
        bool ok = false;
        const QString url = QInputDialog::getText(
            this, tr("从网址获取 %1").arg(name), tr("%1 的网址（http:// 或 https://）：").arg(name),
            QLineEdit::Normal, QString(), &ok);
        if (ok && !url.trimmed().isEmpty()) fetchSettingFile(key, url);
    });
    row->addWidget(fetch);
    return row;
}

void SettingsDialog::fetchSettingFile(const QString& key, const QString& url) {
    const SettingFile* file = FindSettingFile(key);
    QLineEdit* edit = m_fields.value(key);
    if (file == nullptr || edit == nullptr || !edit->isEnabled()) return;
    if (m_fetchJob == nullptr) m_fetchJob = new BackgroundJob(this);
    auto fetched = std::make_shared<SettingFileFetch>();
    const SettingFile chosen = *file;
    const HttpSettings http = m_http;
    const bool started = m_fetchJob->run(
        [this, fetched, chosen, url, http](const BackgroundJob::Finish& finish) {
            FetchSettingFile(m_fetchJob->http(), chosen, url, http, FetchedSettingFilesFolder(),
                             [fetched, finish](const SettingFileFetch& outcome) {
                                 *fetched = outcome;
                                 finish({});
                             });
        },
        [this, fetched, edit, chosen](const QString&) {
            if (fetched->error.isEmpty()) {
                edit->setText(fetched->path);
                m_fetchStatus->setText(tr("已获取 %1（%2 项），保存在 %3")
                                           .arg(chosen.fileName)
                                           .arg(fetched->check.entries)
                                           .arg(fetched->path));
            } else {
                m_fetchStatus->setText(tr("无法获取 %1：%2").arg(chosen.fileName, fetched->error));
            }
            m_fetchStatus->show();
            emit settingFileFetched(chosen.key, fetched->error.isEmpty());
        });
    if (started) {
        m_fetchStatus->setText(tr("正在获取 %1…").arg(file->fileName));
        m_fetchStatus->show();
    }
}
