// CLAP extensions that the system's CLAP 1.1 headers lack: tail, render, track info, note name
// and posix fd support, with the 1.2 parameter flag for named choices.
#pragma once

#include <clap/plugin.h>
#include <clap/string-sizes.h>

#ifdef __cplusplus
extern "C" {
#endif

// Stepped parameter whose values are a list of named choices.
enum { CLAP_PARAM_IS_ENUM = 1 << 16 };

//==============================================================================
static CLAP_CONSTEXPR const char CLAP_EXT_TAIL[] = "clap.tail";

// The table a plug-in hands out for CLAP_EXT_TAIL; its single function reports how long output can
// go on after input stops.
typedef struct clap_plugin_tail
{
    // Tail in samples; INT32_MAX or more means infinite. [main-thread, audio-thread]
    uint32_t (CLAP_ABI* get) (const clap_plugin_t* plugin);
} clap_plugin_tail_t;

// The host's half: the plug-in calls changed when its tail length moves, and may do so from the
// audio thread.
typedef struct clap_host_tail
{
    // [audio-thread]
    void (CLAP_ABI* changed) (const clap_host_t* host);
} clap_host_tail_t;

//==============================================================================
static CLAP_CONSTEXPR const char CLAP_EXT_RENDER[] = "clap.render";

// Values for clap_plugin_render.set, carried as int32_t so their size across the C boundary does
// not depend on how the compiler sizes an enum.
enum
{
    CLAP_RENDER_REALTIME = 0,
    CLAP_RENDER_OFFLINE = 1,
};
typedef int32_t clap_plugin_render_mode;

// Lets a host switch the plug-in between realtime and offline rendering; set returns a bool, so a
// plug-in can decline a mode.
typedef struct clap_plugin_render
{
    // [main-thread]
    bool (CLAP_ABI* has_hard_realtime_requirement) (const clap_plugin_t* plugin);
    // [main-thread]
    bool (CLAP_ABI* set) (const clap_plugin_t* plugin, clap_plugin_render_mode mode);
} clap_plugin_render_t;

//==============================================================================
static CLAP_CONSTEXPR const char CLAP_EXT_TRACK_INFO[] = "clap.track-info/1";
// The same extension under its draft id, for hosts that only know the older name; HostContext asks
// for this one when the final id finds nothing.
static CLAP_CONSTEXPR const char CLAP_EXT_TRACK_INFO_COMPAT[] = "clap.track-info.draft/1";

// Bits of clap_track_info.flags: the first three say which of the following fields the host filled
// in, the last three what kind of track the plug-in sits on.
enum
{
    CLAP_TRACK_INFO_HAS_TRACK_NAME = 1 << 0,
    CLAP_TRACK_INFO_HAS_TRACK_COLOR = 1 << 1,
    CLAP_TRACK_INFO_HAS_AUDIO_CHANNEL = 1 << 2,
    CLAP_TRACK_INFO_IS_FOR_RETURN_TRACK = 1 << 3,
    CLAP_TRACK_INFO_IS_FOR_BUS = 1 << 4,
    CLAP_TRACK_INFO_IS_FOR_MASTER = 1 << 5,
};

// Alpha comes first; the field order is part of the layout shared with the host.
typedef struct clap_color
{
    uint8_t alpha;
    uint8_t red;
    uint8_t green;
    uint8_t blue;
} clap_color_t;

// Filled in by the host through clap_host_track_info.get; each field counts only where flags mark
// it as present.
typedef struct clap_track_info
{
    uint64_t flags;
    char name[CLAP_NAME_SIZE];
    clap_color_t color;
    int32_t audio_channel_count;
    const char* audio_port_type;
} clap_track_info_t;

typedef struct clap_plugin_track_info
{
    // [main-thread]
    void (CLAP_ABI* changed) (const clap_plugin_t* plugin);
} clap_plugin_track_info_t;

typedef struct clap_host_track_info
{
    // [main-thread]
    bool (CLAP_ABI* get) (const clap_host_t* host, clap_track_info_t* info);
} clap_host_track_info_t;

//==============================================================================
static CLAP_CONSTEXPR const char CLAP_EXT_NOTE_NAME[] = "clap.note-name";

// A port, key or channel of -1 widens the name to match all of them, so one entry can name a key
// on every channel.
typedef struct clap_note_name
{
    char name[CLAP_NAME_SIZE];
    int16_t port;    // -1 for every port
    int16_t key;     // -1 for every key
    int16_t channel; // -1 for every channel
} clap_note_name_t;

// A host asks count first, then get for each index below it.
typedef struct clap_plugin_note_name
{
    // [main-thread]
    uint32_t (CLAP_ABI* count) (const clap_plugin_t* plugin);
    // [main-thread]
    bool (CLAP_ABI* get) (const clap_plugin_t* plugin, uint32_t index, clap_note_name_t* note_name);
} clap_plugin_note_name_t;

typedef struct clap_host_note_name
{
    // [main-thread]
    void (CLAP_ABI* changed) (const clap_host_t* host);
} clap_host_note_name_t;

//==============================================================================
static CLAP_CONSTEXPR const char CLAP_EXT_POSIX_FD_SUPPORT[] = "clap.posix-fd-support";

// Readiness conditions, combined with bitwise or into clap_posix_fd_flags_t.
enum
{
    CLAP_POSIX_FD_READ = 1 << 0,
    CLAP_POSIX_FD_WRITE = 1 << 1,
    CLAP_POSIX_FD_ERROR = 1 << 2,
};
typedef uint32_t clap_posix_fd_flags_t;

// Level-triggered means the host calls on_fd again as long as the condition holds, so the handler
// has to read or clear what made the fd ready.
typedef struct clap_plugin_posix_fd_support
{
    // Level-triggered. [main-thread]
    void (CLAP_ABI* on_fd) (const clap_plugin_t* plugin, int fd, clap_posix_fd_flags_t flags);
} clap_plugin_posix_fd_support_t;

// The plug-in registers an fd with the conditions to watch, changes them with modify_fd and drops
// it with unregister_fd; HostContext treats a table without register_fd or unregister_fd as
// absent.
typedef struct clap_host_posix_fd_support
{
    // [main-thread]
    bool (CLAP_ABI* register_fd) (const clap_host_t* host, int fd, clap_posix_fd_flags_t flags);
    // [main-thread]
    bool (CLAP_ABI* modify_fd) (const clap_host_t* host, int fd, clap_posix_fd_flags_t flags);
    // [main-thread]
    bool (CLAP_ABI* unregister_fd) (const clap_host_t* host, int fd);
} clap_host_posix_fd_support_t;

#ifdef __cplusplus
}
#endif
