// tree: the instance hierarchy of every cname read, merged by path, printed
// once the input ends as indented text, one JSON document or a Graphviz
// digraph.
//
// The tree holds one node for each distinct path, so its memory grows with
// the number of distinct paths, not with the input. Every name is read
// through the library: the levels by its queries, a node's printed name by
// its lossless printer, so the quoting is the library's own.
#include <algorithm>
#include <cstddef>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "commands/commands.h"
#include "io/escape.h"
#include "io/library_calls.h"
#include "io/output.h"
#include "json/json_text.h"
#include "norvane.h"
#include "run/command_run.h"

namespace cname {
namespace {

struct Node {
    std::string name;                  // the root's binding, or the identifier with its index
    std::vector<std::string> cells;    // the cells the cnames gave this path, first seen first
    long long count = 0;               // the cnames at or below it
    bool root = false;
    std::vector<std::size_t> children; // in the order first seen
};

// The tree of all the cnames read, its nodes in one vector.
class Hierarchy {
public:
    explicit Hierarchy(int depth) : depth_(depth) {}

    // Adds the levels of a parsed cname.
    void add(ParseState *state) {
        int depth = dsCnameDepth(state);
        int last = depth_ < 0 ? depth : std::min(depth, depth_);
        std::size_t node = root(state);
        ++nodes_[node].count;
        for (int level = 1; level <= last; ++level) {
            node = child(node, state, level);
            ++nodes_[node].count;
            const char *cell = dsCnameCell(state, level);
            if (cell != nullptr) {
                std::vector<std::string> &cells = nodes_[node].cells;
                if (std::find(cells.begin(), cells.end(), cell) == cells.end()) cells.emplace_back(cell);
            }
        }
    }

    const std::vector<std::size_t> &roots() const { return roots_; }
    const Node &node(std::size_t at) const { return nodes_[at]; }

private:
    std::size_t root(ParseState *state) {
        const char *lib = dsCnameLib(state, 0), *cell = dsCnameCell(state, 0), *view = dsCnameView(state, 0);
        key_.assign(lib);
        key_ += '\0';
        key_ += cell;
        key_ += '\0';
        key_ += view;
        auto found = roots_by_binding_.find(key_);
        if (found != roots_by_binding_.end()) return found->second;
        StateHandle top(dsCreateState(lib, cell, view));
        std::size_t at = newNode(printed(top.get()));
        nodes_[at].cells.emplace_back(cell);
        nodes_[at].root = true;
        roots_.push_back(at);
        roots_by_binding_.emplace(key_, at);
        return at;
    }

    std::size_t child(std::size_t parent, ParseState *state, int level) {
        const char *ident = dsCnameIdent(state, level);
        int index = dsCnameIndex(state, level);
        key_ = std::to_string(parent);
        key_ += '\0';
        key_ += ident;
        key_ += '\0';
        key_ += std::to_string(index);
        auto found = children_.find(key_);
        if (found != children_.end()) return found->second;
        std::size_t at = newNode(levelName(ident, index));
        nodes_[parent].children.push_back(at);
        children_.emplace(key_, at);
        return at;
    }

    std::size_t newNode(std::string name) {
        nodes_.emplace_back();
        nodes_.back().name = std::move(name);
        return nodes_.size() - 1;
    }

    // The identifier and index of a level as the library writes them: the
    // print of a cname with that one level, less the print of its top.
    std::string levelName(const char *ident, int index) {
        StateHandle probe(dsCreateState("a", "b", "c"));
        std::string top = printed(probe.get());
        dsCnameAddNode(probe.get(), nullptr, nullptr, nullptr, ident, index);
        std::string whole = printed(probe.get());
        // The top's print, then the ':' that starts an instance level.
        if (whole.size() > top.size() && whole.compare(0, top.size(), top) == 0) return whole.substr(top.size() + 1);
        return ident;
    }

    std::string printed(ParseState *state) {
        std::string text;
        if (state == nullptr || !printFullCname(state, buffer_, text)) throw std::bad_alloc();
        return text;
    }

    int depth_;
    std::vector<Node> nodes_;
    std::vector<std::size_t> roots_;
    std::unordered_map<std::string, std::size_t> roots_by_binding_;
    std::unordered_map<std::string, std::size_t> children_;  // parent, identifier and index -> node
    std::string key_;
    std::vector<char> buffer_;
};

// ---- the three forms ----

// Columns on a terminal: a UTF-8 sequence is one.
std::size_t columnsOf(const std::string &text) {
    std::size_t columns = 0;
    for (unsigned char c : text) columns += (c & 0xC0) != 0x80 ? 1 : 0;
    return columns;
}

std::string joined(const std::vector<std::string> &cells) {
    std::string text;
    for (const std::string &cell : cells) text += (text.empty() ? "" : ", ") + cell;
    return text;
}

// Visits the nodes depth first in the order they are shown, without
// recursion (a cname may have any number of levels): enter(node, depth,
// last) before a node's children, leave(node) after them; last says
// whether the node is the last child of its parent (or the last root).
template <class Enter, class Leave>
void walk(const Hierarchy &tree, Enter enter, Leave leave) {
    struct Step {
        std::size_t node;
        std::size_t next;  // the next child to visit
    };
    std::vector<Step> path;
    const std::vector<std::size_t> &roots = tree.roots();
    for (std::size_t r = 0; r < roots.size(); ++r) {
        enter(roots[r], std::size_t(0), r + 1 == roots.size());
        path.push_back({roots[r], 0});
        while (!path.empty()) {
            Step &step = path.back();
            const std::vector<std::size_t> &children = tree.node(step.node).children;
            if (step.next == children.size()) {
                leave(step.node);
                path.pop_back();
                continue;
            }
            std::size_t child = children[step.next++];
            enter(child, path.size(), step.next == children.size());
            path.push_back({child, 0});
        }
    }
}

// The name of a node as the text form shows it: a root's binding shows its
// cell already; another node adds its cells in parentheses.
std::string textLabel(const Node &node) {
    if (node.root || node.cells.empty()) return node.name;
    return node.name + " (" + joined(node.cells) + ")";
}

// Each node on a line: the branches that lead to it, its name and cells,
// and its count in a column to the right. The widths come first, so that
// the lines go out as they are made.
void writeText(const Hierarchy &tree, Output &output) {
    constexpr std::size_t branchColumns = 4;  // "├── ", "│   " and the like
    std::size_t labelWidth = 0, countWidth = 0;
    walk(
        tree,
        [&](std::size_t at, std::size_t depth, bool) {
            const Node &node = tree.node(at);
            labelWidth = std::max(labelWidth, depth * branchColumns + columnsOf(textLabel(node)));
            countWidth = std::max(countWidth, std::to_string(node.count).size());
        },
        [](std::size_t) {});

    std::string prefix;  // the branches of the levels above, a segment each
    std::vector<std::size_t> segments;
    std::string line;
    walk(
        tree,
        [&](std::size_t at, std::size_t depth, bool last) {
            const Node &node = tree.node(at);
            std::string label = textLabel(node);
            std::string count = std::to_string(node.count);
            line = prefix;
            if (depth > 0) line += last ? "\u2514\u2500\u2500 " : "\u251C\u2500\u2500 ";
            line += label;
            line.append(labelWidth - depth * branchColumns - columnsOf(label) + 2 + countWidth - count.size(), ' ');
            line += count;
            line += '\n';
            output.write(line);
            segments.push_back(prefix.size());
            if (depth > 0) prefix += last ? "    " : "\u2502   ";
        },
        [&](std::size_t) {
            prefix.resize(segments.back());
            segments.pop_back();
        });
}

// One document: an array of the roots, each with its children nested,
// written out as it is made.
void writeJson(const Hierarchy &tree, Output &output) {
    std::string out = "[";
    std::vector<bool> first{true};  // whether the next value at each depth is the first
    walk(
        tree,
        [&](std::size_t at, std::size_t, bool) {
            const Node &node = tree.node(at);
            if (!first.back()) out += ',';
            first.back() = false;
            out += "{\"name\":";
            appendJsonText(out, node.name.data(), node.name.size());
            out += ",\"cells\":[";
            for (std::size_t i = 0; i < node.cells.size(); ++i) {
                if (i > 0) out += ',';
                appendJsonText(out, node.cells[i].data(), node.cells[i].size());
            }
            out += "],\"count\":" + std::to_string(node.count) + ",\"children\":[";
            first.push_back(true);
            if (out.size() >= 1 << 16) {
                output.write(out);
                out.clear();
            }
        },
        [&](std::size_t) {
            out += "]}";
            first.pop_back();
        });
    out += "]\n";
    output.write(out);
}

// A text inside a DOT string: '"' and '\' escaped, and every byte that is
// not printable UTF-8 as a visible \xNN.
std::string dotText(const std::string &text) {
    std::string printable = printableText(text);
    std::string out;
    for (char c : printable) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

void writeDot(const Hierarchy &tree, Output &output) {
    output.write("digraph cnames {\n  node [shape=box];\n");
    std::vector<std::size_t> stack(tree.roots().rbegin(), tree.roots().rend());
    while (!stack.empty()) {
        std::size_t at = stack.back();
        stack.pop_back();
        const Node &node = tree.node(at);
        std::string line = "  n" + std::to_string(at) + " [label=\"" + dotText(node.name);
        // A root's binding shows its cell already.
        if (!node.root && !node.cells.empty()) line += "\\n(" + dotText(joined(node.cells)) + ")";
        line += "\\n" + std::to_string(node.count) + "\"];\n";
        for (std::size_t child : node.children)
            line += "  n" + std::to_string(at) + " -> n" + std::to_string(child) + ";\n";
        output.write(line);
        for (std::size_t i = node.children.size(); i-- > 0;) stack.push_back(node.children[i]);
    }
    output.write("}\n");
}

class TreeTransform : public LineTransform {
public:
    explicit TreeTransform(const Options &options) : options_(options), tree_(options.depth) {}

    void apply(std::string &line, const char *, std::size_t, LineResult &result) override {
        result.writesLine = false;
        StateHandle state(holdsNul(line) ? nullptr : dsStartParseCname(line.c_str(), 0));
        if (state.get() == nullptr) {
            diagnoseInvalid(line, result);
            return;
        }
        result.outcome = Outcome::ok;
        tree_.add(state.get());
    }

    bool keepsByteOrderMark() const override { return false; }

    void endOfInput(Output &output) override {
        if (options_.json) writeJson(tree_, output);
        else if (options_.dot) writeDot(tree_, output);
        else writeText(tree_, output);
    }

private:
    const Options &options_;
    Hierarchy tree_;
};

}  // namespace

int runTree(const Options &options) {
    // Every binding the text gave is shown, chips views too.
    ignoreChipsBinding(false);
    TreeTransform transform(options);
    return runCommand(options, transform, {{&Counts::ok, "in the tree"}, {&Counts::invalid, "invalid"}});
}

}  // namespace cname
