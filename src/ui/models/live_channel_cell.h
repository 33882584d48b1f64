#pragma once

// One row of a live channel list as properties, for a row item that a view of lines places
// itself (LiveChannelLines): what a delegate of the list would get as its roles. It follows the
// row's changes and the list's; a row past the list's end is not valid and reads empty.

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace zelv {

class LiveChannelListModel;

class LiveChannelCell : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("ui/models/live_channel_list_model.h")
    Q_PROPERTY(zelv::LiveChannelListModel* rows READ rows WRITE setRows NOTIFY placeChanged)
    Q_PROPERTY(int row READ row WRITE setRow NOTIFY placeChanged)
    Q_PROPERTY(bool valid READ valid NOTIFY valuesChanged)
    Q_PROPERTY(QString title READ title NOTIFY valuesChanged)
    Q_PROPERTY(QString caption READ caption NOTIFY valuesChanged)
    Q_PROPERTY(double progress READ progress NOTIFY valuesChanged)
    Q_PROPERTY(QString artUrl READ artUrl NOTIFY valuesChanged)
    Q_PROPERTY(int decodeWidth READ decodeWidth NOTIFY valuesChanged)
    Q_PROPERTY(bool artContain READ artContain NOTIFY valuesChanged)
    Q_PROPERTY(bool liveBadge READ liveBadge NOTIFY valuesChanged)
    Q_PROPERTY(int variantCount READ variantCount NOTIFY valuesChanged)
    Q_PROPERTY(QString sourceBadge READ sourceBadge NOTIFY valuesChanged)
    Q_PROPERTY(QString nextLine READ nextLine NOTIFY valuesChanged)
    Q_PROPERTY(bool favorite READ favorite NOTIFY valuesChanged)
    Q_PROPERTY(bool startOver READ startOver NOTIFY valuesChanged)

public:
    explicit LiveChannelCell(QObject* parent = nullptr);

    LiveChannelListModel* rows() const;
    void setRows(LiveChannelListModel* rows);
    int row() const { return m_row; }
    void setRow(int row);

    bool valid() const { return m_values.valid; }
    QString title() const { return m_values.title; }
    QString caption() const { return m_values.caption; }
    double progress() const { return m_values.progress; }
    QString artUrl() const { return m_values.artUrl; }
    int decodeWidth() const { return m_values.decodeWidth; }
    bool artContain() const { return m_values.artContain; }
    bool liveBadge() const { return m_values.liveBadge; }
    int variantCount() const { return m_values.variantCount; }
    QString sourceBadge() const { return m_values.sourceBadge; }
    QString nextLine() const { return m_values.nextLine; }
    bool favorite() const { return m_values.favorite; }
    bool startOver() const { return m_values.startOver; }

signals:
    void placeChanged();
    void valuesChanged();

private:
    struct Values {
        bool valid = false;
        QString title;
        QString caption;
        double progress = -1;
        QString artUrl;
        int decodeWidth = 0;
        bool artContain = false;
        bool liveBadge = false;
        int variantCount = 0;
        QString sourceBadge;
        QString nextLine;
        bool favorite = false;
        bool startOver = false;
        bool operator==(const Values&) const = default;
    };
    // Reads the row again; the bindings hear of it only when something differs.
    void read();
    void rowsChangedData(int from, int to);

    QPointer<LiveChannelListModel> m_rows;
    QList<QMetaObject::Connection> m_connections;
    int m_row = -1;
    Values m_values;
};

} // namespace zelv
