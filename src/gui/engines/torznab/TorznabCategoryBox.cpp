#include "gui/engines/torznab/TorznabCategoryBox.h"

#include "gui/engines/torznab/TorznabSettings.h"

TorznabCategoryBox::TorznabCategoryBox(QWidget* parent) : EngineCategoryChoice(parent) {
    setToolTip(tr("索引器的分类"));
    setCategories({});
}

void TorznabCategoryBox::reload(StoredSettings& settings) {
    setCategories(StoredTorznabCategories(settings));
}

void TorznabCategoryBox::setCategories(const QList<TorznabCategory>& categories) {
    const QString chosen = category();
    static const QList<TorznabCategory> common = {
        {QStringLiteral("2000"), tr("电影")},
        {QStringLiteral("3000"), tr("音频")},
        {QStringLiteral("5000"), tr("电视")},
        {QStringLiteral("7000"), tr("图书")},
    };
    clear();
    addItem(tr("全部分类"), QString());
    for (const TorznabCategory& c : categories.isEmpty() ? common : categories)
        addItem(QStringLiteral("%1 (%2)").arg(c.name.isEmpty() ? c.id : c.name, c.id), c.id);
    const int at = findData(chosen);
    setCurrentIndex(at < 0 ? 0 : at);
}
