/*
 * Runs the system utility command. systemUtilityCommand decodes the script's arguments into a
 * UtilityCall, and runUtilityService hands that call to the first service whose number matches,
 * searching the family tables in kServiceTables order. Services write their answer through the
 * UtilityCall store methods, which store nothing when the script gave no result variable. Binding
 * resets the shared systemUtility state, installs the listing variable and registers the command.
 */
#include "app/system_utility_command.h"

#include "definitions/command_numbers.h"
#include "interp/command_table.h"
#include "interp/variables.h"
#include "resource/file_command_arguments.h"

namespace qn {

SystemUtilityState systemUtility;

namespace {

using namespace file_arguments;

// The argument slots of the four optional numbers, in the order value1 to value4 are filled.
constexpr int kValueArguments[] = {command::system_utility::kValue1, command::system_utility::kValue2,
                                   command::system_utility::kValue3, command::system_utility::kValue4};

// Every family's table, searched in turn.
using ServiceTable = std::span<const UtilityEntry> (*)();
// If two families listed the same number, the earlier table here would win.
constexpr ServiceTable kServiceTables[] = {
    coreUtilityServices, messageUtilityServices, switchUtilityServices, fileUtilityServices, registryUtilityServices,
    textUtilityServices, desktopUtilityServices, dialogUtilityServices, editUtilityServices,
};

int systemUtilityCommand() {
    // A decoding failure gives -1; a number outside 0..UINT32_MAX, such as -1 or 4294967296, gives
    // 0 without running any service.
    if (decodeArguments(command::kSystemUtility) != 0) return -1;
    const int64_t number = value(command::system_utility::kFunction);
    // Only numbers whose high half is clear name a service.
    if (number < 0 || number > int64_t(UINT32_MAX)) return 0;
    UtilityCall call;
    call.number = uint32_t(number);
    call.hasResult = given(command::system_utility::kVar);
    if (call.hasResult) {
        const Result target = result(command::system_utility::kVar);
        call.resultVariable = target.variable;
        call.resultElement = target.element;
    }
    if (given(command::system_utility::kText1)) call.text1 = text(command::system_utility::kText1);
    if (given(command::system_utility::kText2)) call.text2 = text(command::system_utility::kText2);
    int64_t* values[] = {&call.value1, &call.value2, &call.value3, &call.value4};
    // Numbers and texts the script left out stay at their defaults: 0 and empty views.
    for (int i = 0; i < 4; ++i) {
        if (given(kValueArguments[i])) *values[i] = value(kValueArguments[i]);
    }
    return runUtilityService(call);
}

// 1: the command's own version number.
int reportVersion(const UtilityCall& call) { return call.storeInt(502); }

constexpr UtilityEntry kCoreServices[] = {
    {1, reportVersion},
};

}  // namespace

int UtilityCall::storeInt(int64_t value) const {
    return hasResult ? setIntElement(resultVariable, resultElement, value) : 0;
}

int UtilityCall::storeReal(double value) const {
    return hasResult ? setRealElement(resultVariable, resultElement, value) : 0;
}

int UtilityCall::storeText(std::string_view text) const {
    return hasResult ? setTextElement(resultVariable, resultElement, text.data(), uint32_t(text.size())) : 0;
}

std::span<const UtilityEntry> coreUtilityServices() { return kCoreServices; }

// Linear search over each table in turn; the matching service's 0 or -1 is returned unchanged as
// the command's result.
int runUtilityService(const UtilityCall& call) {
    for (ServiceTable table : kServiceTables) {
        for (const UtilityEntry& entry : table()) {
            if (entry.number == call.number) return entry.service(call);
        }
    }
    return 0;
}

void bindSystemUtilityCommand() {
    // Resetting first means a rebind starts with an empty listing and no script pause.
    systemUtility.reset();
    installListingVariable();
    bindCommand(command::kSystemUtility, systemUtilityCommand);
}

}  // namespace qn
