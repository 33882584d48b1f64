#include "base/text_ids.h"

#include <gtest/gtest.h>

#include <QHash>

using namespace zelv;

// Ids follow first appearance and stay put while the table grows many times over; texts that
// share long prefixes, differ only in their last unit or in their length, the empty text and
// non-ASCII texts are all told apart, whether they come as texts or as views.
TEST(TextIds, DenseIdsInFirstAppearanceThroughGrowth) {
    for (const qsizetype expected : {qsizetype(0), qsizetype(3), qsizetype(50000)}) {
        SCOPED_TRACE(expected);
        TextIds ids(expected);
        QHash<QString, int> model;
        QStringList order;
        // Every other text comes as a view of one buffer written over each time: what is kept
        // of it must be a copy.
        QString scratch;
        bool asView = false;
        auto check = [&](const QString& text) {
            scratch.resize(0);
            scratch.append(text);
            const int id = (asView = !asView) ? ids.intern(QStringView(scratch)) : ids.intern(text);
            const auto it = model.constFind(text);
            if (it == model.cend()) {
                ASSERT_EQ(id, order.size()) << text.toStdString();
                model.insert(text, id);
                order.append(text);
            } else {
                ASSERT_EQ(id, *it) << text.toStdString();
            }
        };
        const QString prefix = QStringLiteral("name:movie:a rather long shared title prefix ");
        for (int i = 0; i < 20000; ++i) {
            check(prefix + QString::number(i));
            check(prefix + QString::number(i / 2)); // seen before
            check(QString::number(i % 97));
        }
        check(QString());
        check(QStringLiteral("é"));
        check(QStringLiteral("e"));
        check(prefix);
        check(prefix.chopped(1));
        ASSERT_EQ(ids.size(), order.size());
        for (int id = 0; id < ids.size(); ++id) {
            ASSERT_EQ(ids.text(id), order.at(id));
            ASSERT_EQ(ids.find(order.at(id)), id);
        }
        EXPECT_EQ(ids.find(QString(prefix + QStringLiteral("20000"))), -1);
        EXPECT_EQ(ids.find(QStringLiteral("ê")), -1);
    }
}
