// veldmoor-info: a tiny host. Loads a VST 2.4 plug-in library, creates one instance and prints
// what a host learns from it (names, identifier, version, counts, flags, category), then closes it.
#include <dlfcn.h>

#include <cstdio>
#include <cstring>

#include "plugin/vst_abi.h"

namespace {

using mpc::AEffect;
using mpc::VstIntPtr;
using EntryProc = AEffect* (*)(mpc::AudioMasterCallback);

// Loads the named library, has its entry function create an effect, then asks for everything else
// through that effect's dispatcher or reads it from its fields. The plug-in calls back into the
// host through hostCallback, which states version 2400 and answers 0 to any other opcode. A failed
// step ends main with a message, and the library is closed again if it had been loaded. The effect
// is told to close before the library is unloaded, because its code lives there.
VstIntPtr hostCallback(AEffect*, std::int32_t opcode, std::int32_t, VstIntPtr, void*, float) {
    return opcode == mpc::audioMasterVersion ? 2400 : 0;
}

// Asks for a string with a generous buffer, always terminated.
void askString(AEffect* effect, std::int32_t opcode, char (&text)[256]) {
    // One buffer serves several questions in main, so without this a plug-in that ignores an
    // opcode would seem to repeat the previous answer.
    std::memset(text, 0, sizeof text);
    effect->dispatcher(effect, opcode, 0, 0, text, 0.0f);
    text[sizeof text - 1] = '\0';
}

void printFourChars(std::int32_t id) {
    const auto u = static_cast<std::uint32_t>(id);
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = static_cast<char>((u >> shift) & 0xFFu);
        // Bytes from 0x80 up fail one of the two tests whether char is signed (negative) or
        // unsigned (above 126).
        std::putchar(c >= 32 && c < 127 ? c : '?');
    }
}

const char* categoryName(VstIntPtr category) {
    switch (category) {
        case mpc::kPlugCategEffect: return "effect";
        case mpc::kPlugCategSynth: return "synth";
        default: return "unknown";
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: veldmoor-info PLUGIN.so\n");
        return 2;
    }
    // RTLD_NOW resolves undefined functions here, so a missing one is reported by dlerror()
    // instead of ending the program in a later call.
    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        std::fprintf(stderr, "veldmoor-info: cannot load %s: %s\n", argv[1], dlerror());
        return 1;
    }
    auto entry = reinterpret_cast<EntryProc>(dlsym(library, "VSTPluginMain"));
    if (entry == nullptr) {
        std::fprintf(stderr, "veldmoor-info: %s exports no VSTPluginMain\n", argv[1]);
        dlclose(library);
        return 1;
    }
    AEffect* effect = entry(hostCallback);
    // The order matters: the pointer is tested before its fields are read. On failure effClose is
    // not sent, as there may be no usable dispatcher to send it to.
    if (effect == nullptr || effect->magic != mpc::kEffectMagic || effect->dispatcher == nullptr) {
        std::fprintf(stderr, "veldmoor-info: %s created no plug-in\n", argv[1]);
        dlclose(library);
        return 1;
    }

    char text[256];
    askString(effect, mpc::effGetEffectName, text);
    std::printf("effect:     %s\n", text);
    askString(effect, mpc::effGetVendorString, text);
    std::printf("vendor:     %s\n", text);
    askString(effect, mpc::effGetProductString, text);
    std::printf("product:    %s\n", text);
    std::printf("unique id:  ");
    printFourChars(effect->uniqueID);
    std::printf("\n");
    std::printf("version:    %d\n", static_cast<int>(effect->version));
    std::printf("vst:        %ld\n",
                static_cast<long>(effect->dispatcher(effect, mpc::effGetVstVersion, 0, 0, nullptr, 0.0f)));
    std::printf("parameters: %d\n", static_cast<int>(effect->numParams));
    std::printf("programs:   %d\n", static_cast<int>(effect->numPrograms));
    std::printf("inputs:     %d\n", static_cast<int>(effect->numInputs));
    std::printf("outputs:    %d\n", static_cast<int>(effect->numOutputs));
    std::printf("flags:      %d\n", static_cast<int>(effect->flags));
    std::printf("category:   %s\n",
                categoryName(effect->dispatcher(effect, mpc::effGetPlugCategory, 0, 0, nullptr, 0.0f)));

    // Must stay the last use of effect, since a plug-in normally frees itself on effClose.
    effect->dispatcher(effect, mpc::effClose, 0, 0, nullptr, 0.0f);
    dlclose(library);
    return 0;
}
