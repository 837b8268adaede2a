/*
 * Supplies the example script as one shared string.
 */
#include "emulator/core/script/DefaultScript.h"

const std::string& DefaultScript()
{
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    // The text starts right after the parenthesis, without a leading empty line.
    static const std::string text = R"(--
-- Script example. Adapt it to your needs.
--

-- Main procedure that will be called in first
function main()
  local pump -- boolean
  local cycle -- integer
  ScriptSpeed = 1 -- 0=Full speed for the script
  while not Terminated do
    while not GetBitValue(2) and not Terminated do -- Bit number 2 Run/stop script
      pump = GetBitValue(0) -- Get bit number 0 => run pump from SCADA
      SetBitValue(1, pump) -- Set bit number 1 => pump running contact
      cycle = GetRegisterValue(0)
      cycle = cycle + 1
      SetRegisterValue(0, cycle)
    end
  end
  return true
end
)";
    return text;
}
