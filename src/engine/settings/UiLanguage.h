#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class QTranslator;

// The language the front doors speak: Chinese (the source texts) or English (translations/
// quimb_en.ts, built into the program). QUIMB_LANG wins, then the window's own choice, then the
// system's locale: a Chinese one gets Chinese, any other English.
class UiLanguage {
public:
    enum Language { Chinese, English };

    // The window's choice in the settings file: "zh", "en", or absent for the system's.
    static constexpr char kSettingKey[] = "ui/language";

    // The language for the environment's QUIMB_LANG, else setting ("zh", "en"; empty or
    // anything else: none), else the system's.
    static Language choose(const QString& setting = {});
    // zh, zh_CN, zh-TW, chinese: Chinese; en, en_US, C, POSIX, english: English; else none.
    static std::optional<Language> fromName(const QString& name);
    // The locale's messages language (LANGUAGE, then LC_ALL, LC_MESSAGES, LANG, as
    // QLocale::system().uiLanguages() reads them): Chinese for zh_*, otherwise English.
    static Language systemLanguage();
    static Language fromUiLanguages(const QStringList& languages);

    // Installs Quimb's texts for language on the running application while it lives, and
    // Qt's own (standard buttons, QCommandLineParser's errors) when qtTexts. Texts made before
    // stay as they were.
    explicit UiLanguage(Language language, bool qtTexts = true);
    ~UiLanguage();
    UiLanguage(const UiLanguage&) = delete;
    UiLanguage& operator=(const UiLanguage&) = delete;

    Language language() const { return m_language; }
    // False when Quimb's English texts could not be loaded (the source texts show instead).
    bool loaded() const { return m_loaded; }

private:
    Language m_language;
    bool m_loaded = true;
    std::unique_ptr<QTranslator> m_qtTexts;
    std::unique_ptr<QTranslator> m_texts;
};
