// Parses the tokens of a script into its Program. A syntax error is thrown
// as ScriptError at the token where the parser gave up.
#pragma once

#include "Ast.h"
#include "Lexer.h"

namespace script {

Program Parse(const std::vector<Token>& tokens);

}  // namespace script
