// The version rules over the IR, shared by the assembler (with line numbers) and the parser.
#pragma once

#include <cstdint>
#include <string>

#include "shader.h"

namespace shader {

// What earlier instructions established: the registers declared so far and the ps_1_4 phase.
struct ValidationState {
    uint32_t declared[16] = {};  // bit i: register i of RegType n has a dcl
    bool phaseSeen = false;
    bool anyInstruction = false;
    unsigned arithmeticSlots = 0;  // in the current ps_1_4 phase, else in the program
    unsigned textureSlots = 0;
    uint8_t oPosMask = 0;  // components of oPos (vs) or oC0 (ps_2_0) written so far
    uint8_t oC0Mask = 0;
    bool arithmeticSeen = false;  // ps_1_x: texture instructions come first (per ps_1_4 phase)
    uint8_t lastMask = 0;         // write mask of the previous instruction, for co-issue
};

// True for the versions this path implements.
bool VersionSupported(Stage stage, uint8_t major, uint8_t minor);

// Checks ins against the rules of p's version and records what it declares; empty when legal,
// else the problem in a few words.
std::string CheckInstruction(const Program& p, const Instruction& ins, ValidationState& state);

// Checks what the whole program must have done once its last instruction is in; empty when legal.
std::string CheckEnd(const Program& p, const ValidationState& state);

}  // namespace shader
