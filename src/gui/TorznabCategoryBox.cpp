/*
 * Fills a combo box with an all-categories entry, then the given Torznab categories or four
 * built-in ones, and keeps the choice across refills.
 */
#include "gui/TorznabCategoryBox.h"

TorznabCategoryBox::TorznabCategoryBox(QWidget* parent) : QComboBox(parent) {
    setToolTip(QStringLiteral("索引器(Torznab)的分类"));
    setCategories({});
}

void TorznabCategoryBox::setCategories(const QList<TorznabCategory>& categories) {
    // Read before clear(). If the choice is missing from the new list, the box falls back to index
    // 0, 全部分类.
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
