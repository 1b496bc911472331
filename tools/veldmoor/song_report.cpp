// Printing a song's info lines, code and picture.
#include "tools/veldmoor/song_report.h"

#include <string>

#include "tools/veldmoor/song_session.h"

namespace mpc {

namespace {

// Formats a song's texts, form plan and picture as terminal lines on the caller's stream, and
// holds two rules the render command relies on. One restores an info text that the plug-in's
// display cut short, before the report is printed; the other settles how many bars to play when
// none are given. Nothing is kept between calls.
constexpr int32_t shownTextBytes = 31;  // what a host's display buffer holds
constexpr int32_t minimumBars = 8;

// Background colours of the parts 1..5 (lead, chords, bass, texture, drums).
const char* const cellColours[6] = {"\x1b[48;5;236m", "\x1b[48;5;213m", "\x1b[48;5;45m",
                                    "\x1b[48;5;33m",  "\x1b[48;5;114m", "\x1b[48;5;220m"};

}  // namespace

void printSongReport(std::FILE* out, const InfoTexts& info, const std::string& code) {
    for (int32_t i = 0; i < infoTextCount; ++i) {
        std::fprintf(out, "%-8s %s\n", infoLabels[i], info.text[i].c_str());
    }
    std::fprintf(out, "%-8s %s\n", "Code", code.c_str());
}

void printFormPlan(std::FILE* out, const Form& form) {
    static const char* const partNames[trackCount] = {"lead", "chords", "bass", "texture", "drums"};
    std::fprintf(out, "%-8s %s, %d bars in %d sections\n", "Form", form.templateName,
                 static_cast<int>(form.totalBars), static_cast<int>(form.sectionCount));
    for (int32_t i = 0; i < form.sectionCount; ++i) {
        const FormSection& section = form.sections[i];
        std::string name = sectionName(section.kind);
        if (section.occurrences > 1) name += " " + std::to_string(section.occurrence);
        std::string parts;
        for (int t = 0; t < trackCount; ++t) {
            // Bit t of the mask stands for track t, so a mask of 5 (bits 0 and 2) lists "lead
            // bass".
            if ((section.plan.parts & (1u << t)) == 0) continue;
            if (!parts.empty()) parts += ' ';
            parts += partNames[t];
        }
        std::string notes;
        const bool drumsPlay = (section.plan.parts & (1u << drumsTrack)) != 0;
        if (drumsPlay && section.plan.drums != drumsMain)
            notes += std::string(drumVariantNames[section.plan.drums]) + " drums";
        if (section.crashAtStart) notes += std::string(notes.empty() ? "" : ", ") + "crash";
        if (section.riserBars > 0) {
            notes += std::string(notes.empty() ? "" : ", ") + "riser " + std::to_string(section.riserBars);
        }
        if (section.cutAtEnd) notes += std::string(notes.empty() ? "" : ", ") + "cut";
        // firstBar counts from 0 but bars print from 1, both ends included: firstBar 8 with 8 bars
        // gives "9-16".
        const std::string bars =
            std::to_string(section.firstBar + 1) + "-" + std::to_string(section.firstBar + section.bars);
        char line[160];
        // All five part names joined take 30 characters, so they fit the 31-wide column and the
        // notes stay aligned.
        std::snprintf(line, sizeof line, "  %-9s %-9s %-31s %s", bars.c_str(), name.c_str(), parts.c_str(),
                      notes.c_str());
        std::string text = line;
        while (!text.empty() && text.back() == ' ') text.pop_back();
        std::fprintf(out, "%s\n", text.c_str());
    }
}

void printPicture(std::FILE* out, const std::uint8_t cells[pictureCells], bool colour) {
    for (int32_t y = 0; y < pictureRows; ++y) {
        for (int32_t x = 0; x < pictureColumns; ++x) {
            // Values above 5 are held at 5, as cellColours has only six entries.
            const int c = cells[y * pictureColumns + x] > 5 ? 5 : cells[y * pictureColumns + x];
            if (colour) {
                std::fprintf(out, "%s  ", cellColours[c]);
            } else {
                std::fputc(c == 0 ? '.' : '0' + c, out);
            }
        }
        // The reset comes before the newline so the last cell's background does not run on into
        // the next line.
        std::fputs(colour ? "\x1b[0m\n" : "\n", out);
    }
}

std::string completeText(const std::string& shown, const std::string& full) {
    // The full text replaces the shown one only if that fills the display buffer and is a true
    // prefix of it; a shorter or differing text is what the plug-in really shows, and stays.
    if (shown.size() >= static_cast<size_t>(shownTextBytes) && full.size() > shown.size() &&
        full.compare(0, shown.size(), shown) == 0) {
        return full;
    }
    return shown;
}

int32_t musicBars(const CliOptions& options, const Song& song) {
    if (options.bars > 0) return options.bars;
    const int32_t cycle = songCycleBars(song);
    // Rounds the minimum up to whole cycles: a 3-bar cycle gives 3 * (10 / 3) = 9 bars, a 12-bar
    // cycle stays 12. The cycle must be above zero.
    return cycle * ((minimumBars + cycle - 1) / cycle);
}

}  // namespace mpc
