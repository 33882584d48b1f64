#pragma once

// The source picker sheet: all sources (no filter) or a custom selection, and in the custom mode,
// where some sources have live channels and some none, a scope limiting the rows to those with
// channels (a selected source always stays listed). Nothing is written before the sheet closes:
// all sources finishes with an empty selection, OK with a copy of the working one (empty also
// meaning all); a dismissal finishes nothing.

#include "models/iptv_source.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <QVariantList>

namespace zelv {

class LibraryProvider;

// "Not synced yet", "3 live · 12 VOD", "12 VOD", "1 channel", "5 channels".
QString tvSourcePickerSubtitle(int64_t channels, int64_t vod);

class TvSourcePickerState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("library/core/library_provider.h")
    // The library's sources are offered unless the caller gives its own list.
    Q_PROPERTY(zelv::LibraryProvider* library READ library WRITE setLibrary NOTIFY changed)
    Q_PROPERTY(QStringList selectedIds READ selectedIds WRITE setSelectedIds NOTIFY changed)
    Q_PROPERTY(bool allowLiveFilter READ allowLiveFilter WRITE setAllowLiveFilter NOTIFY changed)
    Q_PROPERTY(bool custom READ custom NOTIFY changed)
    Q_PROPERTY(bool liveFilterNeeded READ liveFilterNeeded NOTIFY changed)
    Q_PROPERTY(bool liveOnly READ liveOnly NOTIFY changed)
    // {id, name, subtitle, color ("" without one), selected} per listed source.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)

public:
    explicit TvSourcePickerState(QObject* parent = nullptr);
    ~TvSourcePickerState() override;

    LibraryProvider* library() const { return m_library; }
    void setLibrary(LibraryProvider* library);
    void setSources(QList<IptvSource> sources);
    QStringList selectedIds() const { return m_selected; }
    // The selection the sheet opens with: custom mode when it is not empty.
    void setSelectedIds(const QStringList& ids);
    bool allowLiveFilter() const { return m_allowLiveFilter; }
    void setAllowLiveFilter(bool allow);
    bool custom() const { return m_custom; }
    bool liveFilterNeeded() const;
    bool liveOnly() const { return m_liveOnly && liveFilterNeeded(); }
    QVariantList rows() const;
    QList<IptvSource> listed() const;

    Q_INVOKABLE void chooseAll();
    Q_INVOKABLE void chooseCustom();
    Q_INVOKABLE void setLiveOnly(bool on);
    Q_INVOKABLE void toggle(int row);
    Q_INVOKABLE void confirm();

Q_SIGNALS:
    void changed();
    // The sheet closes with this selection (empty: all sources).
    void finished(const QStringList& ids);

private:
    void opened();

    QPointer<LibraryProvider> m_library;
    QList<IptvSource> m_sources;
    QStringList m_selected;
    bool m_allowLiveFilter = true;
    bool m_custom = false;
    bool m_liveOnly = false;
};

} // namespace zelv
