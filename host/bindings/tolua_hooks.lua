-- Loaded by the generator before it reads a package.
--
-- The fixed-width 64-bit types are numbers to the scripts; the generated code
-- keeps their names, so the same bindings compile for every ABI ("long" is
-- 32 bits on i386).
_basic['int64_t'] = 'number'
_basic['uint64_t'] = 'number'

--
-- A parameter passed by constant reference is input only: the generated
-- wrapper must not hand it back to the script as an extra result (the
-- generator's default for every reference parameter of a basic type).
local base_retvalue = classDeclaration.retvalue
function classDeclaration:retvalue()
  if self.ret == '&' and string.find(self.type or '', '^const%s') then
    return 0
  end
  return base_retvalue(self)
end

-- Every number the generated code reads goes through the stand-in's defined
-- conversion (ScriptNumbers.h), included before anything else of the binding.
function pre_output_hook(package)
  output('#include "host/bindings/ScriptNumbers.h"\n')
end
