/*
 * Turns a failing or stopping statement into an exception that carries its place, and supplies the
 * fixed texts for faults and ends. The segment comes from a hash of the file name and the offset
 * from the line number, so moving a statement to another line changes the address it reports.
 */
#include "services/faults/fault.hpp"

namespace talwern {

namespace {

// FNV-1a over the file's own name (not its path), so that the address of a
// statement does not depend on where the sources were checked out.
std::uint16_t segment_of(std::string_view file) {
    if (auto slash = file.find_last_of('/'); slash != std::string_view::npos) file.remove_prefix(slash + 1);
    std::uint32_t hash = 2166136261u;
    for (unsigned char byte : file) {
        hash ^= byte;
        hash *= 16777619u;
    }
    // Folds both halves of the hash into 16 bits: 0x12345678 would give 0x1234 ^ 0x5678 = 0x444C.
    return static_cast<std::uint16_t>((hash >> 16) ^ hash);
}

}  // namespace

ProgramAddress ProgramAddress::of(const Here& where) {
    return {segment_of(where.file_name()), static_cast<std::uint16_t>(where.line())};
}

std::string_view fault_message(FaultNumber number) {
    switch (number) {
        case FaultNumber::IllegalFunctionCall: return "Illegal function call";
        case FaultNumber::Overflow: return "Overflow";
        case FaultNumber::DivisionByZero: return "Division by zero";
        case FaultNumber::TypeMismatch: return "Type mismatch";
        case FaultNumber::InputPastEndOfFile: return "Input past end of file";
    }
    // Reached only by a number outside the enumerators.
    return "Unprintable error";
}

std::string_view RunFault::message() const { return fault_message(number_); }

void raise_fault(FaultNumber number, const Here& where) { throw RunFault(number, ProgramAddress::of(where)); }

void raise_stop(const Here& where) { throw ProgramEnd{EndKind::Stop, ProgramAddress::of(where)}; }

// The address stays zero, as the report of a break prints none.
void raise_break() { throw ProgramEnd{EndKind::Break}; }

std::string_view end_kind_name(EndKind kind) {
    switch (kind) {
        case EndKind::Fault: return "fault";
        case EndKind::Stop: return "stop";
        case EndKind::Break: return "break";
        case EndKind::EndOfInput: return "end-of-input";
        case EndKind::StartFailure: return "start-failure";
        case EndKind::HostClosed: return "closed";
    }
    return "closed";
}

}  // namespace talwern
