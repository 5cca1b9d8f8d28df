#pragma once
// The car display's content tree: a data source answers how many children an index path
// has and what item sits there; a delegate starts playback of an item. Nothing on the
// desktop shows the tree, so the manager only keeps its data source, delegate and the
// now-playing identifiers, and counts reloads; tests drive the calls. Items are shared:
// the data source may fill one after handing it out (when its content arrives).
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

struct PlayableContentItem {
    QString identifier;
    QString title;
    QString subtitle;
    std::optional<QImage> artwork;
    bool isContainer = false;
    bool isPlayable = false;
    bool isStreamingContent = false;
    double playbackProgress = -1; // -1: not known
};
using PlayableContentItemPtr = std::shared_ptr<PlayableContentItem>;

class PlayableContentDataSource {
public:
    virtual ~PlayableContentDataSource() = default;
    virtual int numberOfChildItems(const QList<int>& indexPath) = 0;
    // Null when there is no item at the path.
    virtual PlayableContentItemPtr contentItem(const QList<int>& indexPath) = 0;
};

class PlayableContentDelegate {
public:
    virtual ~PlayableContentDelegate() = default;
    // The completion gets the error when playback could not start, else nullopt.
    using PlaybackCompletion = std::function<void(const std::optional<QString>& error)>;
    virtual void initiatePlayback(const QList<int>& indexPath, PlaybackCompletion completion) = 0;
};

class PlayableContentManager {
public:
    static PlayableContentManager& shared();

    PlayableContentDataSource* dataSource() const { return m_dataSource; }
    void setDataSource(PlayableContentDataSource* dataSource) { m_dataSource = dataSource; }
    PlayableContentDelegate* delegate() const { return m_delegate; }
    void setDelegate(PlayableContentDelegate* delegate) { m_delegate = delegate; }

    void reloadData() { ++m_reloadCount; }
    int reloadCount() const { return m_reloadCount; }

    QStringList nowPlayingIdentifiers;

private:
    PlayableContentManager() = default;
    PlayableContentDataSource* m_dataSource = nullptr;
    PlayableContentDelegate* m_delegate = nullptr;
    int m_reloadCount = 0;
};
