/*
 * Helpers for the playlist's outward actions. Search URLs use a host from user defaults only when
 * it passes a host-name check, with the text cleaned and percent-encoded. Selected rows become a
 * JSON convert list, and a sound editor is launched with one absolute-path argument.
 */
#include "app/HVPlaylistActions.h"

#include "core/ConvertListEntry.h"
#include "core/HVFolderGrant.h"
#include "core/PlaylistEntry.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/DesktopServices.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace hvplaylist {

namespace {

struct Site {
    const char* key;
    const char* host;
    const char* pathAndQuery;
};

// The table is indexed by the enum's value, so its rows must stay in the order Video, Web, Store.
const Site& site(SearchSite s)
{
    static const Site sites[] = {
        {"searchHostVideo", "www.youtube.com", "/results?search_query="},
        {"searchHostWeb", "www.google.com", "/search?q="},
        {"searchHostStore", "www.amazon.com", "/s/ref=nb_sb_noss?field-keywords="},
    };
    return sites[static_cast<int>(s)];
}

} // namespace

QString removeSpecialCharWithNSString(const QString& text)
{
    // Characters are replaced one for one, so the length never changes.
    QString out = text;
    for (QChar& c : out)
        if (c == '&' || c == '\'' || c == '`' || c == '~' || c == '"')
            c = ' ';
    return out;
}

QString percentEncodeQuery(const QString& text)
{
    // QByteArray::toPercentEncoding keeps letters, digits and - . _ ~ unless told otherwise.
    return QString::fromLatin1(text.toUtf8().toPercentEncoding());
}

bool isBareHostName(const QString& host)
{
    // Each label is 1 to 63 characters and starts and ends with a letter or digit. "a.b" passes,
    // while "a..b", "a.", "a-.b" and "a:80" fail, which keeps ports, paths and user parts out of
    // the URL.
    static const QRegularExpression label(QStringLiteral("^[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?$"));
    if (host.isEmpty() || host.size() > 253)
        return false;
    const QStringList labels = host.split(QLatin1Char('.'));
    for (const QString& l : labels)
        if (!label.match(l).hasMatch())
            return false;
    return true;
}

const char* searchHostKey(SearchSite s)
{
    return site(s).key;
}

QString defaultSearchHost(SearchSite s)
{
    return QString::fromLatin1(site(s).host);
}

QString searchHost(SearchSite s)
{
    const auto stored = platform::UserDefaults::standard().string(site(s).key);
    if (!stored)
        return defaultSearchHost(s);
    const QString host = QString::fromStdString(*stored);
    if (isBareHostName(host))
        return host;
    // A stored value that fails the check is logged by its key and ignored.
    platform::log(std::string("Not a host name, the built-in one is used: ") + site(s).key);
    return defaultSearchHost(s);
}

QString webSearchUrl(SearchSite s, const QString& artist, const std::optional<QString>& title)
{
    // Example: artist "A & B" becomes "A   B" and then "A%20%20%20B"; with title "X" the query is
    // "A%20%20%20B+X".
    QString query = percentEncodeQuery(removeSpecialCharWithNSString(artist));
    if (title)
        query += QLatin1Char('+') + percentEncodeQuery(removeSpecialCharWithNSString(*title));
    return QStringLiteral("https://") + searchHost(s) + QString::fromLatin1(site(s).pathAndQuery) + query;
}

nlohmann::json convertRows(const HVRows& list, const HVIndexSet& selection)
{
    nlohmann::json rows = nlohmann::json::array();
    // The last selected row first.
    const auto& runs = selection.runs();
    // Runs are walked from the last, each from its upper end down to its lower one, so runs (1,2)
    // and (5,5) yield rows 5, 2, 1.
    for (auto run = runs.rbegin(); run != runs.rend(); ++run)
        for (std::size_t r = run->second + 1; r-- > run->first;) {
            const std::string* path = r < list.size() ? list[r]->text(PlaylistEntry::filepath) : nullptr;
            if (path)
                rows.push_back({{ConvertListEntry::source, *path}});
        }
    return rows;
}

bool openSoundEditor(const QString& editor, const QString& path)
{
    const QFileInfo file(path);
    // An empty editor name, or a path that is missing, a folder or otherwise not a regular file,
    // stops before any launch.
    if (editor.isEmpty() || !file.isFile()) {
        platform::log("Sound editor not started, no such file: " + path.toStdString());
        return false;
    }
    // An absolute path never reads as an option of the editor.
    if (!platform::ui::launchProgram(editor, {file.absoluteFilePath()})) {
        platform::log("Sound editor could not be started: " + editor.toStdString());
        return false;
    }
    return true;
}

void askGrantIfUnreadable(const QString& path)
{
    const QFileInfo info(path);
    // A missing path asks nothing; only an existing but unreadable one triggers the request.
    if (info.exists() && !info.isReadable())
        HVFolderGrant::doAllowPowerBox();
}

} // namespace hvplaylist
