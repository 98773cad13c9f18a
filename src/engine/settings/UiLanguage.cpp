#include "engine/settings/UiLanguage.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QTranslator>

UiLanguage::Language UiLanguage::choose(const QString& setting) {
    if (const auto forced = fromName(qEnvironmentVariable("QUIMB_LANG"))) return *forced;
    if (const auto chosen = fromName(setting)) return *chosen;
    return systemLanguage();
}

std::optional<UiLanguage::Language> UiLanguage::fromName(const QString& name) {
    const QString lower = name.trimmed().toLower();
    if (lower.isEmpty()) return std::nullopt;
    const QString language = lower.section(QRegularExpression(QStringLiteral("[_.@-]")), 0, 0);
    if (language == u"zh" || language == u"chinese") return Chinese;
    if (language == u"en" || language == u"english" || language == u"c" || language == u"posix")
        return English;
    return std::nullopt;
}

UiLanguage::Language UiLanguage::systemLanguage() {
    return fromUiLanguages(QLocale::system().uiLanguages());
}

UiLanguage::Language UiLanguage::fromUiLanguages(const QStringList& languages) {
    // The first language of the list that Quimb speaks decides (LANGUAGE=fr:zh_CN: Chinese).
    for (const QString& name : languages)
        if (const auto language = fromName(name)) return *language;
    return English;
}

UiLanguage::UiLanguage(Language language, bool qtTexts) : m_language(language) {
    const QLocale locale = language == Chinese ? QLocale(QLocale::Chinese, QLocale::China)
                                               : QLocale(QLocale::English, QLocale::UnitedStates);
    // Qt's own texts (standard buttons, edit menus) from qt6-translations-l10n where installed.
    auto qtTranslator = std::make_unique<QTranslator>();
    if (qtTexts && qtTranslator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                                      QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(qtTranslator.get());
        m_qtTexts = std::move(qtTranslator);
    }
    if (language == Chinese) return;  // the source texts are Chinese
    auto texts = std::make_unique<QTranslator>();
    m_loaded = texts->load(QStringLiteral(":/i18n/quimb_en.qm"));
    if (!m_loaded) return;
    QCoreApplication::installTranslator(texts.get());
    m_texts = std::move(texts);
}

UiLanguage::~UiLanguage() {
    if (m_texts) QCoreApplication::removeTranslator(m_texts.get());
    if (m_qtTexts) QCoreApplication::removeTranslator(m_qtTexts.get());
}
