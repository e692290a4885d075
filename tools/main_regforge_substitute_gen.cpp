// regforge_substitute_gen: writes the API part of regforge's substitute for
// the controller's API services object. For every function of the API
// function table that cAmbHpiGlobal declares as a virtual method, in the
// table's order, one definition that answers SA_ERR_HPI_UNSUPPORTED_API and
// touches none of its arguments; then the class's other virtual SaErrorT
// methods, which answer the same. The parameter lists are copied from the
// class declaration, so the substitute follows the interface.
//
// Usage: regforge_substitute_gen <controller/api/hpi_global.h> <output.cpp>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/api_table.h"

namespace {

struct Declaration {
  std::string Name;
  std::string Parameters;
};

// The text without // and /* */ comments.
std::string WithoutComments(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 2, "//") == 0) {
      i = text.find('\n', i);
      if (i == std::string::npos) break;
      out += '\n';
    } else if (text.compare(i, 2, "/*") == 0) {
      i = text.find("*/", i + 2);
      if (i == std::string::npos) break;
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The text with every run of white space made one blank, none at the ends.
std::string OneLine(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (isspace(static_cast<unsigned char>(c)) == 0) {
      out += c;
    } else if (!out.empty() && out.back() != ' ') {
      out += ' ';
    }
  }
  if (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// One parameter list on one line, without default arguments.
std::string CleanParameters(const std::string& text) {
  std::vector<std::string> parameters(1);
  int depth = 0;
  for (char c : text) {
    if (c == '(' || c == '<' || c == '[' || c == '{') ++depth;
    if (c == ')' || c == '>' || c == ']' || c == '}') --depth;
    if (c == ',' && depth == 0) {
      parameters.emplace_back();
      continue;
    }
    parameters.back() += c;
  }
  std::string out;
  for (std::string p : parameters) {
    const size_t equals = p.find('=');
    if (equals != std::string::npos) p.erase(equals);
    p = OneLine(p);
    if (p.empty()) continue;
    if (!out.empty()) out += ", ";
    out += p;
  }
  return out;
}

size_t SkipSpace(const std::string& text, size_t pos) {
  while (pos < text.size() && isspace(static_cast<unsigned char>(text[pos])) != 0) ++pos;
  return pos;
}

// The word at `pos` when it is `word`, as a whole word.
bool WordAt(const std::string& text, size_t pos, const std::string& word) {
  const size_t end = pos + word.size();
  return text.compare(pos, word.size(), word) == 0 &&
         (end >= text.size() || (isalnum(static_cast<unsigned char>(text[end])) == 0 && text[end] != '_'));
}

// "virtual SaErrorT Name(parameters) [override];" at `pos`.
bool ReadVirtual(const std::string& text, size_t pos, Declaration* d) {
  if (!WordAt(text, pos, "virtual")) return false;
  pos = SkipSpace(text, pos + 7);
  if (!WordAt(text, pos, "SaErrorT")) return false;
  pos = SkipSpace(text, pos + 8);
  const size_t name = pos;
  while (pos < text.size() && (isalnum(static_cast<unsigned char>(text[pos])) != 0 || text[pos] == '_')) ++pos;
  if (pos == name) return false;
  d->Name = text.substr(name, pos - name);
  pos = SkipSpace(text, pos);
  if (pos >= text.size() || text[pos] != '(') return false;
  const size_t open = pos;
  int depth = 0;
  for (; pos < text.size(); ++pos) {
    if (text[pos] == '(') ++depth;
    if (text[pos] == ')' && --depth == 0) break;
  }
  if (pos >= text.size()) return false;
  d->Parameters = CleanParameters(text.substr(open + 1, pos - open - 1));
  pos = SkipSpace(text, pos + 1);
  if (WordAt(text, pos, "override")) pos = SkipSpace(text, pos + 8);
  return pos < text.size() && text[pos] == ';';
}

bool ReadDeclarations(const std::string& path, std::vector<Declaration>* declarations) {
  std::ifstream in(path);
  if (!in) return false;
  std::stringstream buffer;
  buffer << in.rdbuf();
  const std::string text = WithoutComments(buffer.str());
  const size_t start = text.find("class cAmbHpiGlobal ");
  if (start == std::string::npos) return false;
  for (size_t pos = text.find("virtual", start); pos != std::string::npos; pos = text.find("virtual", pos + 1)) {
    Declaration d;
    if (ReadVirtual(text, pos, &d)) declarations->push_back(d);
  }
  return !declarations->empty();
}

void WriteDefinition(std::ostream& out, const Declaration& d) {
  out << "SaErrorT cAmbHpiGlobal::" << d.Name << "(" << d.Parameters << ") { return SA_ERR_HPI_UNSUPPORTED_API; }\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "Usage: regforge_substitute_gen <hpi_global.h> <output.cpp>\n");
    return 1;
  }
  std::vector<Declaration> declarations;
  if (!ReadDeclarations(argv[1], &declarations)) {
    fprintf(stderr, "regforge_substitute_gen: no virtual SaErrorT methods of cAmbHpiGlobal in %s\n", argv[1]);
    return 1;
  }
  std::map<std::string, std::vector<const Declaration*>> byName;
  for (const Declaration& d : declarations) byName[d.Name].push_back(&d);

  std::ostringstream out;
  out << "// Generated by regforge_substitute_gen from the API function table and\n"
         "// controller/api/hpi_global.h; do not edit.\n"
         "#include \"controller/api/hpi_global.h\"\n\n"
         "#pragma GCC diagnostic ignored \"-Wunused-parameter\"\n\n";
  std::set<std::string> written;
  for (uint32_t id = kApiFirstId; id <= kApiLastId; ++id) {
    const ApiDescriptor* d = FindApiDescriptor(id);
    const auto it = d == nullptr ? byName.end() : byName.find(d->name);
    if (it == byName.end() || !written.insert(it->first).second) continue;
    out << "// " << id << "\n";
    for (const Declaration* declaration : it->second) WriteDefinition(out, *declaration);
  }
  out << "\n// Methods that are no API function.\n";
  for (const Declaration& d : declarations) {
    if (written.count(d.Name) == 0) WriteDefinition(out, d);
  }

  std::ofstream file(argv[2], std::ios::trunc);
  file << out.str();
  file.close();
  if (!file) {
    fprintf(stderr, "regforge_substitute_gen: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
