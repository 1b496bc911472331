// Command-line parsing of the veldmoor tool: a table of options and the commands that take
// them, and the checks across options once all are read.
#include "tools/veldmoor/options.h"

#include <cctype>
#include <vector>

#include "tools/veldmoor/value_parsers.h"

namespace mpc {

namespace {

constexpr unsigned forRender = 1, forMidi = 2, forSong = 4, forPreset = 8;
constexpr unsigned forAll = forRender | forMidi | forSong | forPreset;

struct OptionSpec {
    const char* name;
    int valueCount;     // words that follow the option
    unsigned commands;  // commands that take it
};

constexpr OptionSpec optionTable[] = {
    {"--genre", 1, forAll},
    {"--seed", 1, forAll},
    {"--code", 1, forAll},
    {"--words", 1, forAll},
    {"--key-lock", 2, forAll},
    {"--bars", 1, forRender | forMidi},
    {"--seconds", 1, forRender},
    {"--tempo", 1, forRender | forMidi},
    {"--rate", 1, forRender},
    {"--block", 1, forRender},
    {"--tail", 1, forRender},
    {"--float", 0, forRender},
    {"--density", 1, forRender | forMidi | forPreset},
    {"--swing", 1, forRender | forMidi | forPreset},
    {"--plugin", 1, forRender},
    {"--summary", 0, forSong},
    {"--dump", 0, forSong},
};

const char* const usageText =
    "usage: veldmoor COMMAND [options]\n"
    "  render [SONG] [--bars N | --seconds S] [--tempo BPM] [--rate HZ] [--block N] [--tail S]\n"
    "         [--density X] [--swing X] [--float] [--plugin PATH] OUT.wav|OUT.flac\n"
    "  midi   [SONG] [--bars N] [--tempo BPM] [--density X] [--swing X] OUT.mid\n"
    "  song   [SONG] [--summary | --dump]\n"
    "  preset [SONG] [--density X] [--swing X] OUT.fxp\n"
    "SONG: [--genre NAME] [--seed HEX | --code CODE | --words W,...] [--key-lock KEY MODE];\n"
    "      without a seed, code or words a new song is rolled.\n";

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool endsWith(const std::string& text, const char* suffix) {
    const std::string s = suffix;
    return text.size() > s.size() && lower(text).compare(text.size() - s.size(), s.size(), s) == 0;
}

const char* commandName(CliCommand command) {
    switch (command) {
        case CliCommand::Render: return "render";
        case CliCommand::Midi: return "midi";
        case CliCommand::Song: return "song";
        case CliCommand::Preset: return "preset";
        default: return "help";
    }
}

unsigned commandBit(CliCommand command) {
    switch (command) {
        case CliCommand::Render: return forRender;
        case CliCommand::Midi: return forMidi;
        case CliCommand::Song: return forSong;
        case CliCommand::Preset: return forPreset;
        default: return 0;
    }
}

// Applies one recognised option with its values.
bool applyOption(const std::string& name, const std::vector<std::string>& v, CliOptions& o,
                 std::string& error) {
    double number = 0.0;
    auto badNumber = [&](const char* what) {
        error = "bad " + name + " '" + v[0] + "' (" + what + ")";
        return false;
    };
    if (name == "--genre") {
        if (!parseGenre(v[0], o.genre)) {
            error = "unknown genre '" + v[0] + "' (one of: " + genreList() + ")";
            return false;
        }
        o.haveGenre = true;
    } else if (name == "--seed") {
        if (!parseWord(v[0], o.seed, true)) {
            error = "bad seed '" + v[0] + "' (a 32-bit hexadecimal number such as 3C7A91D6)";
            return false;
        }
        o.haveSeed = true;
    } else if (name == "--code") {
        std::string reason;
        if (!decodeSongCode(v[0], o.code, reason)) {
            error = "bad song code '" + v[0] + "': " + reason;
            return false;
        }
        o.haveCode = true;
    } else if (name == "--words") {
        if (!parseWords(v[0], o.words)) {
            error = "bad words '" + v[0] +
                    "' (thirteen hexadecimal 32-bit words and a genre 1..11, comma separated)";
            return false;
        }
        o.haveWords = true;
    } else if (name == "--key-lock") {
        if (!parseKey(v[0], o.lockedKey)) {
            error = "bad key '" + v[0] + "' (C..B or 0..11)";
            return false;
        }
        if (!parseMode(v[1], o.lockedMode)) {
            error = "bad mode '" + v[1] + "' (Major, Minor, Dorian, Mixolydian, Lydian, Phrygian, "
                    "Harm Minor or 0..6)";
            return false;
        }
        o.haveKeyLock = true;
    } else if (name == "--bars") {
        if (!parseSmallInt(v[0], 1, 1024, o.bars)) return badNumber("a whole number 1..1024");
    } else if (name == "--seconds") {
        if (!parseNumber(v[0], 0.001, 3600.0, o.seconds)) return badNumber("seconds, above 0 up to 3600");
    } else if (name == "--tempo") {
        if (!parseNumber(v[0], 30.0, 300.0, o.tempo)) return badNumber("beats per minute, 30..300");
    } else if (name == "--rate") {
        if (!parseSmallInt(v[0], 8000, 384000, o.rate)) return badNumber("Hz, 8000..384000");
    } else if (name == "--block") {
        if (!parseSmallInt(v[0], 1, 65536, o.block)) return badNumber("frames, 1..65536");
    } else if (name == "--tail") {
        if (!parseNumber(v[0], 0.0, 60.0, o.tail)) return badNumber("seconds, 0..60");
    } else if (name == "--density" || name == "--swing") {
        if (!parseNumber(v[0], 0.0, 1.0, number)) return badNumber("0..1");
        if (name == "--density") {
            o.density = static_cast<float>(number);
            o.haveDensity = true;
        } else {
            o.swing = static_cast<float>(number);
            o.haveSwing = true;
        }
    } else if (name == "--plugin") {
        o.pluginPath = v[0];
    } else if (name == "--float") {
        o.floatSamples = true;
    } else if (name == "--summary") {
        o.summary = true;
    } else if (name == "--dump") {
        o.dump = true;
    }
    return true;
}

// Checks across options, once all are read.
bool checkCombination(CliOptions& o, std::string& error) {
    const int sources = (o.haveSeed ? 1 : 0) + (o.haveCode ? 1 : 0) + (o.haveWords ? 1 : 0);
    if (sources > 1) {
        error = "--seed, --code and --words exclude each other";
        return false;
    }
    if (o.haveGenre && (o.haveCode || o.haveWords)) {
        error = std::string("--genre goes with --seed; ") +
                (o.haveCode ? "a song code" : "the words") + " carry the genre";
        return false;
    }
    if (o.haveKeyLock && o.haveCode) {
        error = "--key-lock goes with --seed or --words; a song code carries the held key";
        return false;
    }
    if (o.bars > 0 && o.seconds > 0.0) {
        error = "--bars and --seconds exclude each other";
        return false;
    }
    if (o.summary && o.dump) {
        error = "--summary and --dump exclude each other";
        return false;
    }
    const bool needsOutput = o.command != CliCommand::Song;
    if (needsOutput && o.output.empty()) {
        error = std::string(commandName(o.command)) + " needs an output file";
        return false;
    }
    if (o.command == CliCommand::Render) {
        if (!endsWith(o.output, ".wav") && !endsWith(o.output, ".flac")) {
            error = "render writes .wav or .flac files, not '" + o.output + "'";
            return false;
        }
        if (o.floatSamples && endsWith(o.output, ".flac")) {
            error = "FLAC holds integer samples only; --float needs a .wav file";
            return false;
        }
    } else if (o.command == CliCommand::Midi) {
        if (!endsWith(o.output, ".mid") && !endsWith(o.output, ".midi")) {
            error = "midi writes .mid files, not '" + o.output + "'";
            return false;
        }
    } else if (o.command == CliCommand::Preset) {
        if (!endsWith(o.output, ".fxp")) {
            error = "preset writes .fxp files, not '" + o.output + "'";
            return false;
        }
    }
    return true;
}

}  // namespace

const char* cliUsage() { return usageText; }

bool parseCommandLine(int argc, const char* const* argv, CliOptions& options, std::string& error) {
    options = CliOptions();
    if (argc < 2) {
        error = "no command given (render, midi, song, preset or help)";
        return false;
    }
    const std::string command = argv[1];
    if (command == "render") {
        options.command = CliCommand::Render;
    } else if (command == "midi") {
        options.command = CliCommand::Midi;
    } else if (command == "song") {
        options.command = CliCommand::Song;
    } else if (command == "preset") {
        options.command = CliCommand::Preset;
    } else if (command == "help" || command == "--help" || command == "-h") {
        options.command = CliCommand::Help;
        return true;
    } else {
        error = "unknown command '" + command + "' (render, midi, song, preset or help)";
        return false;
    }

    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            options.command = CliCommand::Help;
            return true;
        }
        if (arg.size() > 1 && arg[0] == '-') {
            const OptionSpec* spec = nullptr;
            for (const OptionSpec& candidate : optionTable) {
                if (arg == candidate.name) spec = &candidate;
            }
            if (spec == nullptr) {
                error = "unknown option '" + arg + "'";
                return false;
            }
            if ((spec->commands & commandBit(options.command)) == 0) {
                error = arg + " does not apply to " + commandName(options.command);
                return false;
            }
            if (i + spec->valueCount >= argc) {
                error = arg + (spec->valueCount == 1 ? " needs a value" : " needs two values");
                return false;
            }
            std::vector<std::string> values;
            for (int k = 1; k <= spec->valueCount; ++k) values.push_back(argv[i + k]);
            i += spec->valueCount;
            if (!applyOption(arg, values, options, error)) return false;
        } else if (options.command != CliCommand::Song && options.output.empty()) {
            options.output = arg;
        } else {
            error = "unexpected argument '" + arg + "'";
            return false;
        }
    }
    return checkCombination(options, error);
}

}  // namespace mpc
