// The per-user settings file: one store per file in the process, shared by every editor, every
// browser and the standalone client, and merged with the file on every save.
#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>

namespace selvane::ui
{
// The file a store reads and writes: `userApplicationDataDirectory`/<name>/<name>.<suffix>, or
// <VIMBREL_SETTINGS_HOME>/<name>.<suffix> when that variable holds an absolute folder. An empty or
// relative value is ignored with a log line. Read at every call.
juce::File settingsFileFor (const juce::String& applicationName, const juce::String& suffix);
// The same file without looking at VIMBREL_SETTINGS_HOME (where the standalone client keeps its
// keys).
juce::File defaultSettingsFileFor (const juce::String& applicationName, const juce::String& suffix);

// A number as the settings file may hold it: plain decimal text with an exponent of at most four
// digits, finite. "nan", "inf", "1e400", words and hex are not numbers.
std::optional<double> readSettingNumber (const juce::String& text);

// What a settings document holds, read with guards: anything at the path but a regular file is
// refused unread (a FIFO or a device would hang the reader), and the bytes are refused above a
// size cap, when they are not strict UTF-8, when the XML reader could hang or recurse on them, or
// when the root is not a properties document. A value that holds XML passes the same check or is
// dropped; of repeated keys the first counts.
struct SettingsDocument
{
    enum class Status
    {
        missing,
        read,
        refused
    };
    Status status = Status::missing;
    juce::StringPairArray values { false };
};
SettingsDocument readSettingsDocument (const juce::File& file);
// The same for the bytes of such a file.
SettingsDocument parseSettingsDocument (const void* data, size_t size);

inline constexpr juce::int64 kMaxSettingsBytes = 4 << 20;

// What the processes writing one settings file take in turn around a save: a lock file in
// $XDG_RUNTIME_DIR (it goes with the session), or beside the settings file where that is not set.
// The file is there only while a save holds it: the holder removes it as it lets go.
class SettingsFileLock
{
public:
    explicit SettingsFileLock (const juce::File& settingsFile);
    ~SettingsFileLock();

    // False when the lock is not free within the time, or its file cannot be made.
    bool enter (int timeoutMs);
    void exit();
    const juce::File& getFile() const noexcept { return lockFile; }

private:
    const juce::File lockFile;
    int handle = -1;

    JUCE_DECLARE_NON_COPYABLE (SettingsFileLock)
};

class SettingsStore : public juce::PropertySet
{
public:
    // Use openSettingsFile or openSettingsStore: a second store over the same file would write
    // over the first one's keys.
    explicit SettingsStore (const juce::File& file);
    ~SettingsStore() override;

    const juce::File& getFile() const noexcept { return file; }

    // Writes this process's changed keys into the file: under an inter-process lock the file is
    // read again, the changed and removed keys applied and the whole written to a temporary file
    // that replaces the old one. Keys another process wrote meanwhile survive and show here
    // afterwards. A file on disk that cannot be read is first kept as <file>.bad. Every write
    // through setValue saves at once, so callers rarely need this.
    bool save();
    bool lastSaveFailed() const noexcept { return saveFailed; }

    // Guarded typed reads: the fallback when the key is absent or its text is not such a value.
    double getFiniteNumber (juce::StringRef key, double fallback) const;
    std::optional<int> getWholeNumber (juce::StringRef key) const;
    bool getFlag (juce::StringRef key, bool fallback) const;

    // True once for the first failed save of any store in this process, so one place can tell the
    // user; every failure is logged.
    static bool takeUnreportedSaveFailure() noexcept;
    // Starts over as if no save had failed yet (a new session, as tests need).
    static void forgetSaveFailures() noexcept;

protected:
    void propertyChanged() override;

private:
    bool writeMerged (const juce::StringPairArray& changed, const juce::StringArray& removed);

    const juce::File file;
    // What the file held when this store last read or wrote it: the keys that differ from it are
    // the ones this process changed.
    juce::StringPairArray baseline { false };
    SettingsFileLock processLock;
    bool saving = false;
    bool saveFailed = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsStore)
};

// The one store of this process for the file, opened (and read) when no one holds it yet.
std::shared_ptr<SettingsStore> openSettingsStore (const juce::File& file);
// The store of settingsFileFor (applicationName, suffix). Never null.
std::shared_ptr<SettingsStore> openSettingsFile (const juce::String& applicationName, const juce::String& suffix);
} // namespace selvane::ui
