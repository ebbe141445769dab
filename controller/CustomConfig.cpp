/*
 * Fills the program options from a binary preset stream in one forward pass, storing each field as
 * soon as it is known to be complete. Opening the file, parsing it and checking the player slot
 * are separate steps, so the check runs however the parse ended.
 */
#include "controller/CustomConfig.h"

#include "controller/CommandLine.h"
#include "library/core/ApplicationLog.h"
#include "library/core/DataInput.h"
#include "library/core/StreamStrings.h"
#include "platform/Text.h"

namespace sonavix {

namespace {

void checkDefaultPlayer(ProgramOptions& options)
{
    const int slot = options.defaultPlayer;
    // -1 stands for no player and passes unchecked. The range test must come before the lookup,
    // since slot kPlayerSlotCount would index past playerPresent.
    if (slot != -1 &&
        (slot < 0 || slot >= kPlayerSlotCount || !options.playerPresent[static_cast<size_t>(slot)]))
        options.defaultPlayer = -1;
}

void readFields(DataInput& in, ProgramOptions& options)
{
    const int version = in.readByte();
    if (in.failed() || (version != 1 && version != 2))
        return;
    // Each value is taken only when the file held all of it.
    if (version == 2) {
        const int32_t source = in.readInt();
        if (in.failed())
            return;
        options.musicSource = source;
    }
    const int32_t player = in.readInt();
    if (in.failed())
        return;
    options.defaultPlayer = player;
    const std::optional<std::u16string> skin = readStringOrNull(in);
    if (in.failed())
        return;
    options.skinName = skin.value_or(std::u16string());
}

} // namespace

void readCustomConfig(DataInput& in, ProgramOptions& options)
{
    try {
        readFields(in, options);
    } catch (...) {
        logTrappedException(u"loadPreferences");
    }
    // Stays outside the try: a slot may already be stored when a later read throws.
    checkDefaultPlayer(options);
}

void loadCustomConfig(const std::string& path, ProgramOptions& options)
{
    FileDataInput in;
    if (!in.open(utf8ToWide(path)))
        return;
    readCustomConfig(in, options);
    in.close();
}

} // namespace sonavix
