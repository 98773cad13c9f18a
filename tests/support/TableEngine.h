/*
 * Gives tests an engine with known output: createRun makes a Run for the query's keyword, and
 * start() defers to the next turn of the event loop. On that turn the run reports host kId, sends
 * every row of Table() whose name contains the keyword in one batch, and finishes.
 */
#pragma once

#include <QTimer>

#include "engine/search/Engine.h"

// A stand-in engine for tests: a run answers at once, from host "table", with the rows of a
// fixed table whose names hold the keyword, in one batch.
class TableEngine : public Engine {
public:
    static inline const QString kId = QStringLiteral("table");

    static QList<SearchResult> Table() {
        QList<SearchResult> rows;
        const char* names[] = {"alpha one.mkv", "alpha two.avi", "beta.iso"};
        for (int i = 0; i < 3; ++i) {
            SearchResult row;
            row.name = QString::fromLatin1(names[i]);
            row.size = 1000u * static_cast<unsigned>(i + 1);
            row.sources = static_cast<std::uint32_t>(10 * (i + 1));
            row.link = QStringLiteral("table://%1").arg(i + 1);
            row.engine = kId;
            rows << row;
        }
        return rows;
    }

    std::unique_ptr<EngineRun> createRun(const SearchQuery& query, NetworkThread&) override {
        return std::make_unique<Run>(query.keyword);
    }

    static EngineRegistration registration() {
        return {kId, QStringLiteral("表格引擎"), {}, [](const EngineConfig&) {
                    return std::make_unique<TableEngine>();
                }};
    }

private:
    class Run : public EngineRun {
    public:
        explicit Run(QString keyword) : m_keyword(std::move(keyword)) {}
        void start() override {
            // The zero-delay timer is tied to this run, so start() returns before any signal is
            // emitted, and the timer is dropped if the run is destroyed first.
            QTimer::singleShot(0, this, [this] {
                // A cancel() before this turn has already finished the run, so nothing is emitted.
                if (hasFinished()) return;
                emit hostAnswered(kId);
                RowBatch batch;
                // QString::contains is case-sensitive: "alpha" picks the first two rows, "Alpha"
                // picks none, and an empty keyword picks all three.
                for (const SearchResult& row : Table())
                    if (row.name.contains(m_keyword)) batch.rows << row;
                emit rowsFound(batch);
                finish();
            });
        }
        void cancel() override { finish(); }

    private:
        QString m_keyword;
    };
};
