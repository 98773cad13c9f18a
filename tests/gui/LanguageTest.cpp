// The window speaks the language chosen: QUIMB_LANG over the settings' choice over the locale
// (LC_ALL, LC_MESSAGES, LANG), Chinese for zh_*, English otherwise. Each case runs the window in
// a process of its own, since the locale is read once per process.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "GuiFixture.h"
#include "WindowParts.h"
#include "engine/ed2k/Ed2kEngine.h"
#include "engine/magnet/MagnetEngine.h"
#include "engine/settings/UiLanguage.h"
#include "gui/QuimbApplication.h"
#include "gui/ResultListPage.h"
#include "gui/SettingsDialog.h"
#include "gui/StoredSettings.h"

using namespace window_parts;

namespace {

// What a case's window process is told: the language it must show and the settings' choice.
constexpr char kExpectedVariable[] = "QUIMB_TEST_EXPECTED_LANGUAGE";
constexpr char kSettingVariable[] = "QUIMB_TEST_LANGUAGE_SETTING";

const QRegularExpression kChinese(
    QStringLiteral("[\\x{3000}-\\x{303f}\\x{4e00}-\\x{9fff}"
                   "\\x{ff00}-\\x{ffef}]"));

// Every text a widget under root shows (buttons, labels, actions, placeholders, tooltips),
// except those of the widgets in skipped.
QStringList ShownTexts(const QWidget& root, const QList<const QObject*>& skipped = {}) {
    QStringList texts;
    for (const QAbstractButton* button : root.findChildren<QAbstractButton*>())
        if (!skipped.contains(button)) texts << button->text() << button->toolTip();
    for (const QLabel* label : root.findChildren<QLabel*>())
        if (!skipped.contains(label)) texts << label->text() << label->toolTip();
    for (const QAction* action : root.findChildren<QAction*>())
        texts << action->text() << action->toolTip();
    for (const QLineEdit* edit : root.findChildren<QLineEdit*>())
        if (!skipped.contains(edit)) texts << edit->placeholderText() << edit->toolTip();
    texts.removeAll(QString());
    return texts;
}

}  // namespace

class LanguageTest : public QObject {
    Q_OBJECT

private slots:
    void windowSpeaksTheChosenLanguage_data();
    void windowSpeaksTheChosenLanguage();
    void shownTexts();
    void settingsDialogKeepsTheLanguageChoice();
};

void LanguageTest::windowSpeaksTheChosenLanguage_data() {
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("lcAll");
    QTest::addColumn<QString>("lcMessages");
    QTest::addColumn<QString>("quimbLang");
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("expected");
    const QString zh = QStringLiteral("zh_CN.UTF-8");
    const QString en = QStringLiteral("en_US.UTF-8");
    QTest::newRow("Chinese locale") << zh << ""
                                    << ""
                                    << ""
                                    << ""
                                    << "zh";
    QTest::newRow("English locale") << en << ""
                                    << ""
                                    << ""
                                    << ""
                                    << "en";
    QTest::newRow("a locale without a translation") << "fr_FR.UTF-8"
                                                    << ""
                                                    << ""
                                                    << ""
                                                    << ""
                                                    << "en";
    QTest::newRow("LC_ALL over LANG") << zh << en << ""
                                      << ""
                                      << ""
                                      << "en";
    QTest::newRow("LC_MESSAGES over LANG") << en << "" << zh << ""
                                           << ""
                                           << "zh";
    QTest::newRow("the settings' English over the locale") << zh << ""
                                                           << ""
                                                           << ""
                                                           << "en"
                                                           << "en";
    QTest::newRow("the settings' Chinese over the locale") << en << ""
                                                           << ""
                                                           << ""
                                                           << "zh"
                                                           << "zh";
    QTest::newRow("QUIMB_LANG over the settings") << zh << ""
                                                  << ""
                                                  << "en"
                                                  << "zh"
                                                  << "en";
    QTest::newRow("QUIMB_LANG=zh_CN over an English locale") << en << ""
                                                             << ""
                                                             << "zh_CN"
                                                             << ""
                                                             << "zh";
}

void LanguageTest::windowSpeaksTheChosenLanguage() {
    QFETCH(QString, lang);
    QFETCH(QString, lcAll);
    QFETCH(QString, lcMessages);
    QFETCH(QString, quimbLang);
    QFETCH(QString, setting);
    QFETCH(QString, expected);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("LANGUAGE"));
    const auto set = [&environment](const QString& name, const QString& value) {
        if (value.isEmpty())
            environment.remove(name);
        else
            environment.insert(name, value);
    };
    set(QStringLiteral("LANG"), lang);
    set(QStringLiteral("LC_ALL"), lcAll);
    set(QStringLiteral("LC_MESSAGES"), lcMessages);
    set(QStringLiteral("QUIMB_LANG"), quimbLang);
    environment.insert(QLatin1String(kSettingVariable), setting);
    environment.insert(QLatin1String(kExpectedVariable), expected);
    QProcess window;
    window.setProcessEnvironment(environment);
    window.setProcessChannelMode(QProcess::MergedChannels);
    window.start(QCoreApplication::applicationFilePath(), {QStringLiteral("shownTexts")});
    QVERIFY(window.waitForFinished(120000));
    const QByteArray output = window.readAll();
    QVERIFY2(window.exitStatus() == QProcess::NormalExit && window.exitCode() == 0,
             output.constData());
    QVERIFY2(output.contains("PASS   : LanguageTest::shownTexts()"), output.constData());
}

// One case of windowSpeaksTheChosenLanguage, in a process of its own; skipped otherwise.
void LanguageTest::shownTexts() {
    const QString expected = qEnvironmentVariable(kExpectedVariable);
    if (expected.isEmpty()) QSKIP("a case of windowSpeaksTheChosenLanguage");
    const bool english = expected == QLatin1String("en");
    QTemporaryDir dir;
    StoredSettings settings(dir.filePath(QStringLiteral("Quimb.conf")));
    settings.setLanguage(qEnvironmentVariable(kSettingVariable));
    // As the program chooses at its start.
    const UiLanguage language(UiLanguage::choose(settings.language()));
    QCOMPARE(language.language(), english ? UiLanguage::English : UiLanguage::Chinese);
    QVERIFY(language.loaded());

    GuiFixture gui;
    gui.net.magnet.setTotalHits(23);
    MainWindow& window = gui.open();
    QCOMPARE(searchButton(window)->text(),
             english ? QStringLiteral("Search") : QStringLiteral("搜索"));
    QCOMPARE(engineButton(window, MagnetEngine::kId)->text(),
             english ? QStringLiteral("Magnet sites")
                     : QStringLiteral("磁力引擎（XP下搜索汉字可能会失败)"));
    QCOMPARE(engineButton(window, Ed2kEngine::kId)->text(),
             english ? QStringLiteral("eD2k servers (more files, slower)")
                     : QStringLiteral("电驴引擎(资源更全面，但搜索速度较慢)"));
    keywordEdit(window)->setText(QStringLiteral("星际 trek"));
    searchAction(window)->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!isSearching(window), 20000);
    QTRY_COMPARE(countLabel(window)->text(),
                 english ? QStringLiteral("23 results") : QStringLiteral("共搜到：23"));
    // Nothing of the English window is left in Chinese (the keyword and the rows are the
    // user's and the sites').
    if (english) {
        const QStringList texts = ShownTexts(window, {keywordEdit(window)});
        for (const QString& text : texts) QVERIFY2(!text.contains(kChinese), qPrintable(text));
        const QAbstractItemModel& rows = searchTabs(window).resultPage()->model();
        for (int column = 0; column < rows.columnCount(); ++column) {
            const QString heading = rows.headerData(column, Qt::Horizontal).toString();
            QVERIFY2(!heading.contains(kChinese), qPrintable(heading));
        }
    }

    SettingsDialog dialog(settings, &window);
    auto* form = dialog.findChild<QFormLayout*>();
    QVERIFY(form != nullptr);
    QStringList labels;
    for (int row = 0; row < form->rowCount(); ++row)
        if (QLayoutItem* item = form->itemAt(row, QFormLayout::LabelRole))
            if (auto* label = qobject_cast<QLabel*>(item->widget())) labels << label->text();
    QVERIFY2(labels.contains(english ? QStringLiteral("Language:") : QStringLiteral("语言：")),
             qPrintable(labels.join(u'|')));
    QVERIFY2(labels.contains(english ? QStringLiteral("Download servers:")
                                     : QStringLiteral("下载服务器：")),
             qPrintable(labels.join(u'|')));
    auto* buttons = dialog.findChild<QDialogButtonBox*>();
    QCOMPARE(buttons->button(QDialogButtonBox::Ok)->text(),
             english ? QStringLiteral("OK") : QStringLiteral("确定"));
    if (english) {
        // The language box names Chinese in Chinese, as language lists do.
        const QStringList texts = ShownTexts(dialog);
        for (const QString& text : texts) QVERIFY2(!text.contains(kChinese), qPrintable(text));
    }
}

void LanguageTest::settingsDialogKeepsTheLanguageChoice() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Quimb.conf"));
    {
        StoredSettings settings(path);
        SettingsDialog dialog(settings);
        QComboBox* box = child<QComboBox>(dialog, QStringLiteral("languageBox"));
        QCOMPARE(box->currentData().toString(), QString());  // the system's until chosen
        QCOMPARE(box->count(), 3);
        box->setCurrentIndex(box->findData(QStringLiteral("en")));
        dialog.accept();
    }
    {
        StoredSettings settings(path);
        QCOMPARE(settings.language(), QStringLiteral("en"));
        SettingsDialog dialog(settings);
        QCOMPARE(child<QComboBox>(dialog, QStringLiteral("languageBox"))->currentText(),
                 QStringLiteral("English"));
        child<QComboBox>(dialog, QStringLiteral("languageBox"))->setCurrentIndex(0);
        dialog.accept();
    }
    StoredSettings settings(path);
    QCOMPARE(settings.language(), QString());
    QVERIFY(!settings.file().contains(QLatin1String(UiLanguage::kSettingKey)));
}

// Its own main: the cases set the language themselves, where the other window tests pin Chinese.
int main(int argc, char** argv) {
    QuimbApplication::prepareProcess();
    qputenv("QUIMB_LOCAL_SOURCES", "off");
    QApplication application(argc, argv);
    LanguageTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "LanguageTest.moc"
