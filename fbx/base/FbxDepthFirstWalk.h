#pragma once
// The depth-first walk of documents nested in documents and of objects held
// by objects. Nesting may run deeper than the call stack holds, so the walk
// keeps its own stack: a frame per node being walked, with the node's cursor.
#include <unordered_set>
#include <utility>
#include <vector>

// What keeps a walk from entering a node twice.
enum class FbxWalkGuard
{
    eNone,    // nothing: the nodes hold no loop, or the steps keep out of it
    eOnce,    // a node is entered at most once in the whole walk
    eOnPath,  // a node is not entered while it is being walked (a loop); later it may be again
};

// A step's answer.
enum class FbxWalkStep
{
    eNext,  // the node has more: step it again (after entering the inner node the step named)
    eDone,  // the node has no more: it is left
    eStop,  // the walk ends here, unfinished
};

// Walks depth first from top. Entering a node (the top first) calls
// open(node), whose answer is the node's cursor. Then step(node, cursor,
// inner) runs until it answers eDone; a step may name a node in inner, which
// is entered (unless null or kept out by the guard) and walked to its end
// before the outer node's next step. A node done is left through
// leave(node), which answers false to stop the walk. Answers true when the
// walk ran to its end, false when a step or a leave stopped it.
template <class Node, class Open, class Step, class Leave>
bool FbxWalkDepthFirst(Node top, FbxWalkGuard guard, Open open, Step step, Leave leave)
{
    using Cursor = decltype(open(top));
    struct Frame
    {
        Node node;
        Cursor cursor;
    };
    std::vector<Frame> stack;
    std::unordered_set<Node> guarded;
    auto enter = [&](Node node) {
        if (!node || (guard != FbxWalkGuard::eNone && !guarded.insert(node).second)) return;
        Cursor cursor = open(node);
        stack.push_back({node, std::move(cursor)});
    };
    enter(top);
    while (!stack.empty()) {
        Frame& frame = stack.back();
        Node inner{};
        const FbxWalkStep answer = step(frame.node, frame.cursor, inner);
        if (answer == FbxWalkStep::eStop) return false;
        if (answer == FbxWalkStep::eNext) {
            enter(inner);
            continue;
        }
        const Node node = frame.node;
        if (!leave(node)) return false;
        stack.pop_back();
        if (guard == FbxWalkGuard::eOnPath) guarded.erase(node);
    }
    return true;
}
