// Loads, validates and saves the per-user settings file, merging each save with what other processes wrote.
#include "ui/settings/SettingsStore.h"
#include "processor/StateDocument.h"
#include "ui/RegularFile.h"
#include "vimbrel/Utf8.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace selvane::ui
{
namespace
{
// These names are used both by documentOf when writing and by parseSettingsDocument when reading,
// so a file this code writes can be read back by it.
const char* const kRootTag = "PROPERTIES";
const char* const kValueTag = "VALUE";
const char* const kNameAttribute = "name";
const char* const kSettingValueAttribute = "val";
// The nesting limit passed to isPlainDocumentText, both for a whole file and for any setting whose
// value is XML text.
constexpr int kMaxSettingsDepth = 32;
// writeMerged waits this long for the inter-process lock and then saves without it rather than
// failing.
constexpr int kLockTimeoutMs = 2000;
// Exponents with more than four digits are refused before parsing. For example, "1e9999" passes
// this check and is refused later as not finite, while "1e10000" has five digits and is refused
// here.
constexpr int kMaxExponentDigits = 4;

// These flags are shared by every store in the process. A failed save sets anySaveFailed, and
// failureReported lets takeUnreportedSaveFailure answer true once, until forgetSaveFailures clears
// both.
std::atomic<bool> anySaveFailed { false };
std::atomic<bool> failureReported { false };

bool isSafeXmlText (const juce::String& text)
{
    // The UTF-8 form goes through the same well-formedness and plain-document checks as a whole
    // settings file.
    const auto* utf8 = text.toRawUTF8();
    const auto length = std::strlen (utf8);
    return vimbrel::isWellFormedUtf8 (utf8, length) && isPlainDocumentText (utf8, length, kMaxSettingsDepth);
}

// A value that JUCE's getXmlValue would parse: it must be safe to parse.
bool isAcceptableValue (const juce::String& value)
{
    // Text without '<' is accepted as it is. Only text that could be read as markup, such as
    // "a<b", must also pass isSafeXmlText.
    return ! value.containsChar ('<') || isSafeXmlText (value);
}

// JUCE 7.0.5 writes an element that follows a text node inside a nested value with a null line
// break when asked for one line (undefined behaviour); such mixed content is no value of ours.
bool hasElementAfterText (const juce::XmlElement& element)
{
    // Each call scans the children in order. For "text, element" it returns true, while for
    // "element, text" it returns false unless the element itself holds such a mix further down.
    bool afterText = false;
    for (auto* child = element.getFirstChildElement(); child != nullptr; child = child->getNextElement())
    {
        if (child->isTextElement())
            afterText = true;
        else if (afterText || hasElementAfterText (*child))
            return true;
    }
    return false;
}

juce::File lockFileFor (const juce::File& file)
{
    // A lock in an existing absolute runtime folder is named from the 64-bit hash of the settings
    // path, so different settings paths get different lock names. Otherwise the lock is a hidden
    // sibling, for example ".App.settings.lock".
    const auto runtime = juce::SystemStats::getEnvironmentVariable ("XDG_RUNTIME_DIR", {});
    if (juce::File::isAbsolutePath (runtime) && juce::File (runtime).isDirectory())
        return juce::File (runtime).getChildFile ("Selvane-settings-" + juce::String::toHexString (file.getFullPathName().hashCode64()) + ".lock");
    return file.getSiblingFile ("." + file.getFileName() + ".lock");
}

std::unique_ptr<juce::XmlElement> documentOf (const juce::StringPairArray& values)
{
    // Each pair becomes one VALUE element, in order. Text that starts with '<' after leading
    // spaces and passes the safety check is parsed and stored as a child element. If the parse
    // fails, the text falls back to the val attribute. parseSettingsDocument reverses this by
    // writing the child back out on one line.
    auto doc = std::make_unique<juce::XmlElement> (kRootTag);
    for (int i = 0; i < values.size(); ++i)
    {
        auto* e = doc->createNewChildElement (kValueTag);
        const auto& key = values.getAllKeys()[i];
        const auto& value = values.getAllValues()[i];
        e->setAttribute (kNameAttribute, key);
        // Values that hold XML (the client's audio setup) are kept as elements, as JUCE does.
        std::unique_ptr<juce::XmlElement> element;
        if (value.trimStart().startsWithChar ('<') && isSafeXmlText (value))
            element = juce::parseXML (value);
        if (element != nullptr)
            e->addChildElement (element.release());
        else
            e->setAttribute (kSettingValueAttribute, value);
    }
    return doc;
}

struct StoreRegistry
{
    std::mutex lock;
    std::map<juce::String, std::weak_ptr<SettingsStore>> stores;
};

StoreRegistry& storeRegistry()
{
    // Function-local static, so it is built once, on first use, with initialisation that is
    // thread-safe from C++11 on.
    static StoreRegistry registry;
    return registry;
}
} // namespace

//==============================================================================
juce::File defaultSettingsFileFor (const juce::String& applicationName, const juce::String& suffix)
{
    // The suffix may come with or without its dot. "settings" and ".settings" both give
    // "App.settings" inside an "App" folder under the user application data folder.
    const auto name = applicationName + (suffix.startsWithChar ('.') ? suffix : "." + suffix);
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile (applicationName)
        .getChildFile (name);
}

juce::File settingsFileFor (const juce::String& applicationName, const juce::String& suffix)
{
    // The override replaces the whole folder, including the per-application subfolder, but keeps
    // the default file name. An empty or relative value is logged and ignored.
    const auto fallback = defaultSettingsFileFor (applicationName, suffix);
    const char* raw = std::getenv ("VIMBREL_SETTINGS_HOME");
    if (raw == nullptr)
        return fallback;
    const auto folder = juce::String::fromUTF8 (raw);
    if (folder.isEmpty() || ! juce::File::isAbsolutePath (folder))
    {
        juce::Logger::writeToLog ("VIMBREL_SETTINGS_HOME is ignored: \"" + folder + "\" is not an absolute folder");
        return fallback;
    }
    return juce::File (folder).getChildFile (fallback.getFileName());
}

std::optional<double> readSettingNumber (const juce::String& text)
{
    const auto trimmed = text.trim();
    // JUCE's number reader overflows on an exponent of many digits: such text is not read.
    if (const int e = trimmed.indexOfAnyOf ("eE"); e >= 0
        && trimmed.substring (e + 1).trimCharactersAtStart ("+-").initialSectionContainingOnly ("0123456789").length() > kMaxExponentDigits)
        return std::nullopt;
    // Leading zeros count toward the limit. "2.5e-00012" strips to "00012", which is five digits,
    // so it is refused even though its value is small. Non-finite results are refused below.
    const auto number = readNumber (juce::var (trimmed));
    if (! number || ! std::isfinite (*number))
        return std::nullopt;
    return number;
}

SettingsDocument parseSettingsDocument (const void* data, size_t size)
{
    SettingsDocument doc;
    // The status stays refused until the whole document has parsed. Empty input, oversized input,
    // malformed UTF-8 and a wrong root tag all leave it that way, and no values are kept.
    doc.status = SettingsDocument::Status::refused;
    const auto* text = static_cast<const char*> (data);
    if (text == nullptr || size == 0 || size > (size_t) kMaxSettingsBytes || ! vimbrel::isWellFormedUtf8 (text, size)
        || ! isPlainDocumentText (text, size, kMaxSettingsDepth))
        return doc;

    auto xml = juce::parseXML (juce::String::fromUTF8 (text, (int) size));
    if (xml == nullptr || ! xml->hasTagName (kRootTag))
        return doc;

    // Only VALUE children are read. Entries with an empty name, a repeated name (the first one
    // wins), mixed nested content or an unacceptable value are each skipped, and the rest are
    // still kept.
    for (auto* e : xml->getChildWithTagNameIterator (kValueTag))
    {
        const auto name = e->getStringAttribute (kNameAttribute);
        if (name.isEmpty() || doc.values.containsKey (name))
            continue;
        if (auto* nested = e->getFirstChildElement(); nested != nullptr && hasElementAfterText (*nested))
            continue;
        // Only the first child element is used, written on one line without an XML header. Without
        // a child, the val attribute is used.
        const auto value = e->getFirstChildElement() != nullptr
                               ? e->getFirstChildElement()->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader())
                               : e->getStringAttribute (kSettingValueAttribute);
        if (isAcceptableValue (value))
            doc.values.set (name, value);
    }
    doc.status = SettingsDocument::Status::read;
    return doc;
}

SettingsDocument readSettingsDocument (const juce::File& file)
{
    // A missing file gives a default-constructed document, with nothing read from disk.
    if (! file.exists())
        return {};
    SettingsDocument refused;
    refused.status = SettingsDocument::Status::refused;
    // Anything but a regular file is refused unread: a FIFO would block the opening editor.
    const auto read = readRegularFile (file, (size_t) kMaxSettingsBytes);
    if (read.status != RegularFileBytes::Status::read)
        return refused;
    return parseSettingsDocument (read.bytes.getData(), read.bytes.getSize());
}

//==============================================================================
SettingsFileLock::SettingsFileLock (const juce::File& settingsFile) : lockFile (lockFileFor (settingsFile)) {}

SettingsFileLock::~SettingsFileLock() { exit(); }

bool SettingsFileLock::enter (int timeoutMs)
{
    // Re-entering while the lock is already held succeeds without touching the file again.
    if (handle >= 0)
        return true;
    const auto path = lockFile.getFullPathName();
    // A negative timeout counts as zero, so there is a single attempt. The loop polls every 5 ms.
    // An open failure returns at once, without waiting.
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, timeoutMs);
    for (;;)
    {
        // O_NOFOLLOW refuses a symbolic link at the lock path, and O_CLOEXEC keeps child processes
        // from inheriting the descriptor.
        const int opened = ::open (path.toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (opened < 0)
            return false;
        if (::flock (opened, LOCK_EX | LOCK_NB) == 0)
        {
            // The holder before removes the file as it lets go: a lock taken on the removed file
            // excludes no one, so it counts only while the path still names the locked file.
            struct stat locked {}, named {};
            if (::fstat (opened, &locked) == 0 && ::lstat (path.toRawUTF8(), &named) == 0 && locked.st_dev == named.st_dev
                && locked.st_ino == named.st_ino)
            {
                handle = opened;
                return true;
            }
        }
        ::close (opened);
        // The path is opened again on each try. After the previous holder has unlinked it, the
        // next open creates a fresh file that can pass the inode check.
        if (juce::Time::getMillisecondCounter() >= deadline)
            return false;
        juce::Thread::sleep (5);
    }
}

void SettingsFileLock::exit()
{
    // The path is unlinked before the descriptor is closed. A waiter that opened the old file then
    // gets its flock only after the path has gone, fails the inode check and retries.
    if (handle < 0)
        return;
    ::unlink (lockFile.getFullPathName().toRawUTF8());
    ::close (handle);
    handle = -1;
}

//==============================================================================
SettingsStore::SettingsStore (const juce::File& f) : juce::PropertySet (false), file (f), processLock (f)
{
    // PropertySet(false) keeps keys case-sensitive. Baseline and properties start equal, so
    // nothing read from disk counts as a change. A refused file still leaves the store usable with
    // the defaults.
    const auto doc = readSettingsDocument (file);
    if (doc.status == SettingsDocument::Status::refused)
        juce::Logger::writeToLog ("Settings file " + file.getFullPathName() + " could not be read; using the defaults");
    baseline = doc.values;
    getAllProperties() = doc.values;
}

SettingsStore::~SettingsStore() = default;

void SettingsStore::propertyChanged()
{
    // The saving flag stays set for the whole of a save, so a change notification raised during it
    // does not start a nested save.
    if (! saving)
        save();
}

bool SettingsStore::save()
{
    // The diff is taken against the baseline. With baseline {a=1,b=2} and properties
    // {a=1,b=3,c=4}, changed is {b=3,c=4} and removed is empty; with properties {a=1}, removed is
    // {b}.
    const juce::ScopedLock sl (getLock());
    const auto& mine = getAllProperties();
    juce::StringPairArray changed (false);
    juce::StringArray removed;
    for (int i = 0; i < mine.size(); ++i)
    {
        const auto& key = mine.getAllKeys()[i];
        const auto& value = mine.getAllValues()[i];
        if (! baseline.containsKey (key) || baseline[key] != value)
            changed.set (key, value);
    }
    for (const auto& key : baseline.getAllKeys())
        if (! mine.containsKey (key))
            removed.add (key);
    // When nothing differs, the outcome of the last save is returned, so a failure keeps being
    // reported until a later save succeeds.
    if (changed.size() == 0 && removed.isEmpty())
        return ! saveFailed;

    const juce::ScopedValueSetter<bool> guard (saving, true);
    saveFailed = ! writeMerged (changed, removed);
    if (saveFailed)
    {
        juce::Logger::writeToLog ("Settings could not be saved to " + file.getFullPathName());
        anySaveFailed = true;
    }
    return ! saveFailed;
}

bool SettingsStore::writeMerged (const juce::StringPairArray& changed, const juce::StringArray& removed)
{
    // The path must not be a folder, and its parent must exist or be creatable.
    if (file.isDirectory() || ! file.getParentDirectory().createDirectory())
        return false;

    const bool locked = processLock.enter (kLockTimeoutMs);
    if (! locked)
        juce::Logger::writeToLog ("Settings file " + file.getFullPathName() + " is saved without the inter-process lock");

    // The file is re-read after the lock is taken, so keys written by other processes survive. If
    // disk holds x=9 from elsewhere and only b changed here, both x=9 and the new b are written.
    auto disk = readSettingsDocument (file);
    // An unreadable file is moved aside as ".bad" and its contents are not merged, so the merge
    // starts from whatever values the refused document holds.
    if (disk.status == SettingsDocument::Status::refused && file.existsAsFile())
    {
        // Kept beside it, so an audio setup or favourites in a damaged file are not lost unseen.
        const auto bad = file.getSiblingFile (file.getFileName() + ".bad");
        if (! file.moveFileTo (bad))
            juce::Logger::writeToLog ("Unreadable settings file " + file.getFullPathName() + " could not be kept as " + bad.getFileName());
    }

    auto merged = disk.values;
    for (int i = 0; i < changed.size(); ++i)
        merged.set (changed.getAllKeys()[i], changed.getAllValues()[i]);
    for (const auto& key : removed)
        merged.remove (juce::StringRef (key));

    const bool written = documentOf (merged)->writeTo (file);
    // The lock is released whether or not the write succeeded. On failure the baseline is left
    // alone, so the same changes are found again by the next save.
    if (locked)
        processLock.exit();
    if (! written)
        return false;

    baseline = merged;
    // Replacing the properties brings in keys from other processes. This runs inside save's guard,
    // so it starts no further save.
    getAllProperties() = merged;
    return true;
}

double SettingsStore::getFiniteNumber (juce::StringRef key, double fallback) const
{
    // Missing, unreadable or non-finite text all give the fallback.
    if (! containsKey (key))
        return fallback;
    return readSettingNumber (getValue (key)).value_or (fallback);
}

std::optional<int> SettingsStore::getWholeNumber (juce::StringRef key) const
{
    if (! containsKey (key))
        return std::nullopt;
    const auto number = readSettingNumber (getValue (key));
    // "3.0" gives 3. "3.5" and "1e10" give nothing, and so does "-2147483648", since its absolute
    // value exceeds the int maximum.
    if (! number || *number != std::floor (*number) || std::abs (*number) > (double) std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int> (*number);
}

bool SettingsStore::getFlag (juce::StringRef key, bool fallback) const
{
    if (! containsKey (key))
        return fallback;
    // Only 1, 0, true and false are read, ignoring case and surrounding spaces. "yes" gives the
    // fallback.
    const auto text = getValue (key).trim();
    if (text == "1" || text.equalsIgnoreCase ("true"))
        return true;
    if (text == "0" || text.equalsIgnoreCase ("false"))
        return false;
    return fallback;
}

bool SettingsStore::takeUnreportedSaveFailure() noexcept
{
    // The exchange marks the failure as reported, so only the first call after a failure returns
    // true.
    return anySaveFailed.load() && ! failureReported.exchange (true);
}

void SettingsStore::forgetSaveFailures() noexcept
{
    anySaveFailed = false;
    failureReported = false;
}

//==============================================================================
std::shared_ptr<SettingsStore> openSettingsStore (const juce::File& file)
{
    auto& registry = storeRegistry();
    // The registry mutex is held while a store is built, so two threads opening the same path
    // share one store. The key is the path text, so different spellings of the same file get
    // separate stores. A weak_ptr lets a store die with its last user, and an expired slot is
    // refilled on the next open.
    const std::lock_guard<std::mutex> lock (registry.lock);
    auto& slot = registry.stores[file.getFullPathName()];
    if (auto existing = slot.lock())
        return existing;
    auto store = std::make_shared<SettingsStore> (file);
    slot = store;
    return store;
}

std::shared_ptr<SettingsStore> openSettingsFile (const juce::String& applicationName, const juce::String& suffix)
{
    return openSettingsStore (settingsFileFor (applicationName, suffix));
}
} // namespace selvane::ui
