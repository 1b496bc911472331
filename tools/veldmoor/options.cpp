// Command-line parsing of the veldmoor tool: a table of options and the commands that take
// them, and the checks across options once all are read.
#include "tools/veldmoor/options.h"

#include <cctype>
#include <string>

#include "tools/veldmoor/genre_tempos.h"
#include "tools/veldmoor/value_parsers.h"

namespace mpc {

namespace {

// Turns the argument vector into a CliOptions by table lookup. parseCommandLine takes the command
// word, then finds each dashed word in optionTable, checks that the command accepts it and that
// its values are there, and calls the row's apply function to store them. Rules that span several
// options wait until the loop is done, because options may come in any order. A failure travels up
// as false with one line in error, and the first one ends the parse.
constexpr unsigned forRender = 1, forMidi = 2, forSong = 4, forPreset = 8;
// One bit per command, so a row can accept several: forRender | forMidi is 3, and 3 & forSong (4)
// is 0, which refuses the option for song.
constexpr unsigned forAll = forRender | forMidi | forSong | forPreset;

// Declared ahead because ApplyOption takes a spec while the spec itself holds an ApplyOption.
struct OptionSpec;

// Reads an option's values into the options; false with the message in error.
using ApplyOption = bool (*)(const OptionSpec& spec, const std::string* values, CliOptions& options,
                             std::string& error);

struct OptionSpec {
    const char* name;
    // At most 2, because parseCommandLine copies the values into an array of two strings.
    int valueCount;     // words that follow the option
    unsigned commands;  // commands that take it
    ApplyOption apply;
    double lo = 0.0, hi = 0.0;    // range of a number
    // A row whose reader calls badValue must set this: it is appended to a std::string, which may
    // not be done with a null pointer.
    const char* range = nullptr;  // the range in words, for the message
};

// Returns false on every call so that a reader can end with "parse || badValue". A refused --bars
// 0 reads: bad --bars '0' (a whole number 1..1024).
bool badValue(const OptionSpec& spec, const std::string& value, std::string& error) {
    error = std::string("bad ") + spec.name + " '" + value + "' (" + spec.range + ")";
    return false;
}

// Readers of numbers in the option's range into one field.
template <double CliOptions::*field>
bool readNumber(const OptionSpec& spec, const std::string* v, CliOptions& o, std::string& error) {
    // badValue runs only when the parse fails, so an accepted value leaves error untouched.
    return parseNumber(v[0], spec.lo, spec.hi, o.*field) || badValue(spec, v[0], error);
}

// The member pointer is a template argument, so each field gets a plain function of its own that
// fits ApplyOption and can stand in the table.
template <int32_t CliOptions::*field>
bool readWhole(const OptionSpec& spec, const std::string* v, CliOptions& o, std::string& error) {
    // The spec holds its bounds as doubles for both kinds of number; the whole bounds in the
    // table, up to 384000, survive the cast exactly.
    return parseSmallInt(v[0], static_cast<int>(spec.lo), static_cast<int>(spec.hi), o.*field) ||
           badValue(spec, v[0], error);
}

// A number whose presence matters (an explicit density, tail, loudness).
template <double CliOptions::*field, bool CliOptions::*given>
bool readGiven(const OptionSpec& spec, const std::string* v, CliOptions& o, std::string& error) {
    if (!parseNumber(v[0], spec.lo, spec.hi, o.*field)) return badValue(spec, v[0], error);
    // Set only once the number is accepted. The value alone cannot show that the option was given,
    // since it may equal the default, as --loudness -14 does.
    o.*given = true;
    return true;
}

template <float CliOptions::*field, bool CliOptions::*given>
bool readFraction(const OptionSpec& spec, const std::string* v, CliOptions& o, std::string& error) {
    // The field is a float, so the range check is made on a double and the number narrowed
    // afterwards. The bounds 0 and 1 are exact in a float, so rounding cannot leave the range.
    double number = 0.0;
    if (!parseNumber(v[0], spec.lo, spec.hi, number)) return badValue(spec, v[0], error);
    o.*field = static_cast<float>(number);
    o.*given = true;
    return true;
}

// For options with a valueCount of 0: the values are ignored, nothing can fail, and repeating the
// option changes nothing.
template <bool CliOptions::*flag>
bool setFlag(const OptionSpec&, const std::string*, CliOptions& o, std::string&) {
    o.*flag = true;
    return true;
}

// A path that must not be empty.
template <std::string CliOptions::*field>
bool readPath(const OptionSpec& spec, const std::string* v, CliOptions& o, std::string& error) {
    // An empty string in these fields means the option was not given, so an empty argument is
    // refused here instead of passing as an absent option.
    if (v[0].empty()) return badValue(spec, v[0], error);
    o.*field = v[0];
    return true;
}

bool applyGenre(const OptionSpec&, const std::string* v, CliOptions& o, std::string& error) {
    if (!parseGenre(v[0], o.genre)) {
        error = "unknown genre '" + v[0] + "' (one of: " + genreList() + ")";
        return false;
    }
    // Needed beside the number because genre 0 is both the default and a choice (Any);
    // checkSongChoice has to know that the option was written.
    o.haveGenre = true;
    return true;
}

bool applySeed(const OptionSpec&, const std::string* v, CliOptions& o, std::string& error) {
    if (!parseWord(v[0], o.seed, true)) {
        error = "bad seed '" + v[0] + "' (a 32-bit hexadecimal number such as 3C7A91D6)";
        return false;
    }
    // The field starts at 0, so only this flag tells a typed seed of 0 from no seed.
    o.haveSeed = true;
    return true;
}

bool applyCode(const OptionSpec&, const std::string* v, CliOptions& o, std::string& error) {
    std::string reason;
    // Decoded while the options are read, so a bad code is reported with the decoder's own reason.
    if (!decodeSongCode(v[0], o.code, reason)) {
        error = "bad song code '" + v[0] + "': " + reason;
        return false;
    }
    o.haveCode = true;
    return true;
}

bool applyWords(const OptionSpec&, const std::string* v, CliOptions& o, std::string& error) {
    if (!parseWords(v[0], o.words)) {
        error =
            "bad words '" + v[0] + "' (thirteen hexadecimal 32-bit words and a genre 1..11, comma separated)";
        return false;
    }
    o.haveWords = true;
    return true;
}

bool applyForm(const OptionSpec&, const std::string* v, CliOptions& o, std::string& error) {
    std::string word = v[0];
    // The cast matters: std::tolower is undefined for negative values, which a plain char can hold
    // for bytes above 127.
    for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (word != "loop" && word != "song") {
        error = "bad --form '" + v[0] + "' (loop or song)";
        return false;
    }
    // Assigned either way, not only set, so the last of several --form options wins.
    o.formSong = word == "song";
    return true;
}

bool applyKeyLock(const OptionSpec&, const std::string* v, CliOptions& o, std::string& error) {
    if (!parseKey(v[0], o.lockedKey)) {
        error = "bad key '" + v[0] + "' (C..B or 0..11)";
        return false;
    }
    // The key is already stored when the mode is refused, but haveKeyLock stays false, so a
    // half-read lock is not marked as given.
    if (!parseMode(v[1], o.lockedMode)) {
        error = "bad mode '" + v[1] +
                "' (Major, Minor, Dorian, Mixolydian, Lydian, Phrygian, "
                "Harm Minor or 0..6)";
        return false;
    }
    o.haveKeyLock = true;
    return true;
}

using O = CliOptions;

// The columns are name, value count, commands, reader, then bounds and their wording for readers
// that report a range. Names must be unique, as findOption returns the first match; the order is
// otherwise free. The path rows carry 0, 0 only to reach the wording, since readPath ignores the
// bounds. A new option also needs its field in CliOptions and a mention in usageText, which is not
// built from this table.
const OptionSpec optionTable[] = {
    {"--genre", 1, forAll, applyGenre},
    {"--seed", 1, forAll, applySeed},
    {"--code", 1, forAll, applyCode},
    {"--words", 1, forAll, applyWords},
    {"--key-lock", 2, forAll, applyKeyLock},
    {"--state", 1, forAll, readPath<&O::stateFile>, 0, 0, "a saved .fxp, .fxb, state chunk or LV2 state"},
    {"--plugin", 1, forAll, readPath<&O::pluginPath>, 0, 0, "the path of a Veldmoor plug-in library"},
    {"--bars", 1, forRender | forMidi, readWhole<&O::bars>, 1, 1024, "a whole number 1..1024"},
    {"--seconds", 1, forRender, readNumber<&O::seconds>, 0.001, 3600, "seconds, above 0 up to 3600"},
    {"--tempo", 1, forRender | forMidi, readGiven<&O::tempo, &O::haveTempo>, 30, 300,
     "beats per minute, 30..300"},
    {"--rate", 1, forRender, readWhole<&O::rate>, 8000, 384000, "Hz, 8000..384000"},
    {"--block", 1, forRender, readWhole<&O::block>, 1, 65536, "frames, 1..65536"},
    {"--tail", 1, forRender, readGiven<&O::tail, &O::haveTail>, 0, 60, "seconds, 0..60"},
    {"--float", 0, forRender, setFlag<&O::floatSamples>},
    {"--stems", 1, forRender, readPath<&O::stemsFolder>, 0, 0, "a folder for the stem files"},
    {"--loop", 0, forRender, setFlag<&O::loop>},
    {"--loudness", 1, forRender, readGiven<&O::loudness, &O::haveLoudness>, minimumLoudness, maximumLoudness,
     "LUFS, -60..-5"},
    {"--density", 1, forRender | forMidi | forPreset, readFraction<&O::density, &O::haveDensity>, 0, 1,
     "0..1"},
    {"--swing", 1, forRender | forMidi | forPreset, readFraction<&O::swing, &O::haveSwing>, 0, 1, "0..1"},
    {"--summary", 0, forSong, setFlag<&O::summary>},
    {"--dump", 0, forSong, setFlag<&O::dump>},
    {"--form", 1, forSong, applyForm},
};

// The last line introduces the genre table, which cliUsage appends directly, so new text belongs
// above it.
const char* const usageText =
    "usage: veldmoor COMMAND [options]\n"
    "  render [SONG] [--bars N | --seconds S] [--tempo BPM] [--rate HZ] [--block N] [--tail S]\n"
    "         [--density X] [--swing X] [--float] [--stems DIR] [--loop] [--loudness LUFS]\n"
    "         [--plugin PATH] OUT.wav|OUT.flac\n"
    "  midi   [SONG] [--bars N] [--tempo BPM] [--density X] [--swing X] OUT.mid\n"
    "  song   [SONG] [--summary | --dump] [--form loop|song]\n"
    "  preset [SONG] [--density X] [--swing X] OUT.fxp\n"
    "  --version: the tool's version and the plug-in it finds\n"
    "SONG: [--genre NAME] [--seed HEX | --code CODE | --words W,...] [--key-lock KEY MODE];\n"
    "      without a seed, code or words a new song is rolled. Or --state FILE: a state a host\n"
    "      saved (.fxp, .fxb, the raw chunk, or an LV2 state.ttl or its folder), played with\n"
    "      every value it holds.\n"
    "Every command takes --plugin PATH; without it the plug-in is looked for beside the program,\n"
    "in LXVST_PATH and VST_PATH, ~/.lxvst, ~/.vst, /usr/local/lib/lxvst, /usr/local/lib/vst,\n"
    "/usr/lib/lxvst and /usr/lib/vst.\n"
    "Genres (any case, or the number; 0 Any lets the seed pick) with their tempo range and the\n"
    "tempo render and midi play them at without --tempo:\n";

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The suffix must be given in lower case, since only the text is lowered before the comparison.
bool endsWith(const std::string& text, const char* suffix) {
    const std::string s = suffix;
    // The strict size test keeps the subtraction from wrapping and refuses a path that is nothing
    // but the suffix. For Mix.WAV, 7 - 4 = 3, so the compare starts at the dot.
    return text.size() > s.size() && lower(text).compare(text.size() - s.size(), s.size(), s) == 0;
}

struct CommandName {
    const char* word;
    CliCommand command;
    unsigned bit;  // in OptionSpec::commands
};

// Read in both directions: readCommand goes from word to command, findCommand from command to row.
// Help and Version have no row because readCommand matches their words itself.
constexpr CommandName commandNames[] = {
    {"render", CliCommand::Render, forRender},
    {"midi", CliCommand::Midi, forMidi},
    {"song", CliCommand::Song, forSong},
    {"preset", CliCommand::Preset, forPreset},
};

// The pointer leads into the constant table and stays valid; it is null for Help and Version.
const CommandName* findCommand(CliCommand command) {
    for (const CommandName& c : commandNames) {
        if (c.command == command) return &c;
    }
    return nullptr;
}

const char* commandName(CliCommand command) {
    const CommandName* c = findCommand(command);
    return c != nullptr ? c->word : "help";
}

// Without a row the mask is 0, which shares no bit with any option.
unsigned commandBit(CliCommand command) {
    const CommandName* c = findCommand(command);
    return c != nullptr ? c->bit : 0;
}

// Matches the whole word, case included. A joined form such as --bars=8 is therefore not split and
// ends as an unknown option.
const OptionSpec* findOption(const std::string& name) {
    for (const OptionSpec& spec : optionTable) {
        if (name == spec.name) return &spec;
    }
    return nullptr;
}

// Checks of the song choice: one source, the genre with a seed only.
bool checkSongChoice(const CliOptions& o, std::string& error) {
    // Counted, so that two or all three sources fail the same test. A count of 0 is fine: the
    // seed, code and words are all optional.
    const int sources = (o.haveSeed ? 1 : 0) + (o.haveCode ? 1 : 0) + (o.haveWords ? 1 : 0);
    if (sources > 1) {
        error = "--seed, --code and --words exclude each other";
        return false;
    }
    if (!o.stateFile.empty() && (sources > 0 || o.haveGenre || o.haveKeyLock)) {
        error = "--state holds the whole song; it takes no --genre, --seed, --code, --words or --key-lock";
        return false;
    }
    // Code and words cannot both be set here, as the count above has already refused that, so the
    // message names the one that was given.
    if (o.haveGenre && (o.haveCode || o.haveWords)) {
        error = std::string("--genre goes with --seed; ") +
                (o.haveCode ? "a song code carries" : "the words carry") + " the genre";
        return false;
    }
    return true;
}

// Checks of the timing and export options, once all are read.
bool checkRenderSettings(const CliOptions& o, std::string& error) {
    // 0 means not given for both fields. The table's lower bounds, 1 bar and 0.001 seconds, keep a
    // typed value from looking like that.
    if (o.bars > 0 && o.seconds > 0.0) {
        error = "--bars and --seconds exclude each other";
        return false;
    }
    if (o.loop && o.seconds > 0.0) {
        error = "--loop plays whole song cycles; it takes --bars, not --seconds";
        return false;
    }
    // Only song accepts these two flags, so the test has no effect for other commands; the command
    // masks make a check of the command needless here.
    if (o.summary && o.dump) {
        error = "--summary and --dump exclude each other";
        return false;
    }
    return true;
}

struct OutputKind {
    CliCommand command;
    // A kind with a single suffix fills the second place with null, which checkOutput skips.
    const char* suffixes[2];
    const char* message;  // followed by the path
};

constexpr OutputKind outputKinds[] = {
    {CliCommand::Render, {".wav", ".flac"}, "render writes .wav or .flac files, not '"},
    {CliCommand::Midi, {".mid", ".midi"}, "midi writes .mid files, not '"},
    {CliCommand::Preset, {".fxp", nullptr}, "preset writes .fxp files, not '"},
};

// The output path: given where the command writes one, with a suffix the command writes.
bool checkOutput(const CliOptions& o, std::string& error) {
    // The song command takes no path; parseCommandLine has already refused a bare word for it.
    if (o.command == CliCommand::Song) return true;
    if (o.output.empty()) {
        error = std::string(commandName(o.command)) + " needs an output file";
        return false;
    }
    for (const OutputKind& kind : outputKinds) {
        if (kind.command != o.command) continue;
        bool known = false;
        for (const char* suffix : kind.suffixes)
            known = known || (suffix != nullptr && endsWith(o.output, suffix));
        if (!known) {
            // The kind's message ends with an opening quote and this closes it: render writes .wav
            // or .flac files, not 'mix.mp3'.
            error = kind.message + o.output + "'";
            return false;
        }
    }
    // Follows the suffix check, so a wrong file type is reported before a wrong sample format.
    if (o.floatSamples && endsWith(o.output, ".flac")) {
        error = "FLAC holds integer samples only; --float needs a .wav file";
        return false;
    }
    return true;
}

// The && chain stops at the first failure, so error describes one problem. With both --seed and
// --code and no output path, the clash is what gets reported.
bool checkCombination(const CliOptions& o, std::string& error) {
    return checkSongChoice(o, error) && checkRenderSettings(o, error) && checkOutput(o, error);
}

// `veldmoor --version [--plugin PATH]`.
bool checkVersionLine(int argc, const char* const* argv, CliOptions& options, std::string& error) {
    // argc counts the program name: 2 is the bare --version, 4 adds --plugin and its path.
    if (argc == 2) return true;
    if (argc == 4 && std::string(argv[2]) == "--plugin") {
        const std::string value = argv[3];
        // Going through the table row refuses an empty path with the usual message. The result is
        // used without a null check, so the --plugin row must stay in optionTable.
        return findOption("--plugin")->apply(*findOption("--plugin"), &value, options, error);
    }
    error = "--version takes only --plugin PATH";
    return false;
}

// The command word: help, --version (with its own short line) or one of the commands.
bool readCommand(int argc, const char* const* argv, CliOptions& options, std::string& error) {
    // Relies on parseCommandLine having made sure that argc is at least 2.
    const std::string command = argv[1];
    if (command == "help" || command == "--help" || command == "-h") {
        // Anything after the help word is ignored, because parseCommandLine returns before its
        // option loop.
        options.command = CliCommand::Help;
        return true;
    }
    if (command == "--version") {
        options.command = CliCommand::Version;
        return checkVersionLine(argc, argv, options, error);
    }
    const CommandName* known = nullptr;
    for (const CommandName& c : commandNames) {
        if (command == c.word) known = &c;
    }
    if (known == nullptr) {
        error = "unknown command '" + command + "' (render, midi, song, preset, help or --version)";
        return false;
    }
    options.command = known->command;
    return true;
}

}  // namespace

std::string cliUsage() { return usageText + genreTable(); }

bool parseCommandLine(int argc, const char* const* argv, CliOptions& options, std::string& error) {
    // Starts from the defaults, so a reused object keeps nothing from an earlier parse. After a
    // failure it may be partly filled.
    options = CliOptions();
    if (argc < 2) {
        error = "no command given (render, midi, song, preset or help)";
        return false;
    }
    if (!readCommand(argc, argv, options, error)) return false;
    if (options.command == CliCommand::Help || options.command == CliCommand::Version) return true;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        // Help wins over whatever follows and skips the cross-option checks, but an error further
        // left has already returned. Directly after an option that takes a value, the word is
        // consumed as that value.
        if (arg == "--help" || arg == "-h") {
            options.command = CliCommand::Help;
            return true;
        }
        // A lone dash counts as a bare word. Values such as -20 after --loudness do not come
        // through here, since the option consumes them.
        if (arg.size() > 1 && arg[0] == '-') {
            const OptionSpec* spec = findOption(arg);
            if (spec == nullptr) {
                error = "unknown option '" + arg + "'";
                return false;
            }
            if ((spec->commands & commandBit(options.command)) == 0) {
                error = arg + " does not apply to " + commandName(options.command);
                return false;
            }
            // i + valueCount is the index of the last value needed. For "veldmoor render --bars",
            // argc is 3 and i is 2, so 2 + 1 >= 3 reports the missing value.
            if (i + spec->valueCount >= argc) {
                error = arg + (spec->valueCount == 1 ? " needs a value" : " needs two values");
                return false;
            }
            std::string values[2];
            for (int k = 1; k <= spec->valueCount; ++k) values[k - 1] = argv[i + k];
            // Steps onto the last value, and the loop's own increment then reaches the next word.
            // It must come after the copy, which counts from the option's position.
            i += spec->valueCount;
            if (!spec->apply(*spec, values, options, error)) return false;
        } else if (options.command != CliCommand::Song && options.output.empty()) {
            options.output = arg;
        } else {
            // Reached by a second bare word, or by the first one for song.
            error = "unexpected argument '" + arg + "'";
            return false;
        }
    }
    return checkCombination(options, error);
}

}  // namespace mpc
