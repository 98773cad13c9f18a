#include "gui/engines/torznab/TorznabCategoryBox.h"

#include "gui/engines/torznab/TorznabSettings.h"

TorznabCategoryBox::TorznabCategoryBox(QWidget* parent) : EngineCategoryChoice(parent) {
    setToolTip(QStringLiteral("索引器的分类"));
    setCategories({});
}

void TorznabCategoryBox::reload(StoredSettings& settings) {
    setCategories(StoredTorznabCategories(settings));
}

void TorznabCategoryBox::setCategories(const QList<TorznabCategory>& categories) {
    const QString chosen = category();
    static const QList<TorznabCategory> common = {
        {QStringLiteral("2000"), QStringLiteral("电影")},
        {QStringLiteral("3000"), QStringLiteral("音频")},
        {QStringLiteral("5000"), QStringLiteral("电视")},
        {QStringLiteral("7000"), QStringLiteral("图书")},
    };
    clear();
    addItem(QStringLiteral("全部分类"), QString());
    for (const TorznabCategory& c : categories.isEmpty() ? common : categories)
        addItem(QStringLiteral("%1 (%2)").arg(c.name.isEmpty() ? c.id : c.name, c.id), c.id);
    const int at = findData(chosen);
    setCurrentIndex(at < 0 ? 0 : at);
}
