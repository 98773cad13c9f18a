// The English translation keeps up with the sources: lupdate reads them into a copy of
// translations/quimb_en.ts, and every message there must have a finished translation. A text
// added, changed or left unfinished fails the test, which names it.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QXmlStreamReader>

namespace {

// QUIMB_SOURCE_DIR is a macro the build supplies, naming the source tree.
const QString kSourceDir = QStringLiteral(QUIMB_SOURCE_DIR);

// finished defaults to true, but ReadMessages starts each message at false, so a message with no
// translation element counts as unfinished.
struct Message {
    QString context;
    QString source;
    bool finished = true;
};

// The messages of a .ts file, each with whether its translation is finished: not marked
// unfinished and with no empty text (every plural form filled in).
QList<Message> ReadMessages(const QString& path, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return {};
    }
    QList<Message> messages;
    QString context;
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        // Only opening tags matter. A context's name element sets the context for every message
        // after it, until the next one.
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        if (xml.name() == u"name") {
            context = xml.readElementText();
        } else if (xml.name() == u"message") {
            Message message{context, {}, false};
            // Plural messages keep their forms as child elements of translation, not as its text.
            bool numerus = xml.attributes().value(QLatin1String("numerus")) == u"yes";
            while (xml.readNextStartElement()) {
                if (xml.name() == u"source") {
                    message.source = xml.readElementText();
                } else if (xml.name() == u"translation") {
                    const auto type = xml.attributes().value(QLatin1String("type"));
                    // A translation marked unfinished, vanished or obsolete is never finished,
                    // even if it has text.
                    bool filled =
                        type != u"unfinished" && type != u"vanished" && type != u"obsolete";
                    if (numerus) {
                        int forms = 0;
                        while (xml.readNextStartElement()) {
                            ++forms;
                            if (xml.readElementText().isEmpty()) filled = false;
                        }
                        // A plural translation with no forms at all is unfinished.
                        if (forms == 0) filled = false;
                    } else if (xml.readElementText().isEmpty()) {
                        filled = false;
                    }
                    message.finished = filled;
                } else {
                    // Other children, such as comments or locations, are skipped whole so the loop
                    // stays at message level.
                    xml.skipCurrentElement();
                }
            }
            messages << message;
        }
    }
    // On a parse error the messages read so far are still returned, so the caller must check the
    // error first.
    if (xml.hasError())
        *error = QStringLiteral("%1:%2: %3").arg(path).arg(xml.lineNumber()).arg(xml.errorString());
    return messages;
}

TEST(Translations, EveryTextOfTheSourcesHasAFinishedEnglishTranslation) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString copy = dir.filePath(QStringLiteral("quimb_en.ts"));
    ASSERT_TRUE(QFile::copy(kSourceDir + QStringLiteral("/translations/quimb_en.ts"), copy));
    // The copy may keep the source file's read-only mode, and lupdate has to write it.
    QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);

    // The same reading the build's update_translations target does.
    QProcess lupdate;
    // Merged channels put lupdate's errors into the one output shown when it fails.
    lupdate.setProcessChannelMode(QProcess::MergedChannels);
    // -no-obsolete drops texts the sources no longer have, and -locations none keeps only the
    // messages themselves.
    lupdate.start(
        QStringLiteral(QUIMB_LUPDATE_PATH),
        {QStringLiteral("-no-obsolete"), QStringLiteral("-locations"), QStringLiteral("none"),
         QStringLiteral("-I"), kSourceDir + QStringLiteral("/src"),
         kSourceDir + QStringLiteral("/src"), QStringLiteral("-ts"), copy});
    // The first failure ends the test, since nothing after it can be trusted without a finished
    // lupdate.
    ASSERT_TRUE(lupdate.waitForFinished(120000)) << lupdate.errorString().toStdString();
    const QString output = QString::fromUtf8(lupdate.readAll());
    ASSERT_EQ(lupdate.exitStatus(), QProcess::NormalExit) << output.toStdString();
    ASSERT_EQ(lupdate.exitCode(), 0) << output.toStdString();

    QString error;
    const QList<Message> messages = ReadMessages(copy, &error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    // An empty list would pass the check below without testing anything.
    ASSERT_FALSE(messages.isEmpty());
    QStringList missing;
    for (const Message& message : messages)
        if (!message.finished) missing << message.context + QStringLiteral(": ") + message.source;
    EXPECT_TRUE(missing.isEmpty())
        << missing.size()
        << " text(s) without a finished English translation; run `cmake --build BUILD --target "
           "update_translations` and translate them in translations/quimb_en.ts:\n"
        << missing.join(QStringLiteral("\n---\n")).toStdString();
}

}  // namespace
