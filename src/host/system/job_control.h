// Job control as a full-screen program does it: on a stop (^Z at a shell, kill -TSTP) every
// terminal the door set up for its operator is given back in the modes it had and left
// readable, the door stops, and once continued the terminals are raw again and repainted. The
// caller's line is not the operator's: it keeps its raw modes throughout (saved_terminals.h).
// Acted on where the door acts on its other signals (a service point; the attach client's
// loop), never in a handler.
#pragma once

namespace host {

// A terminal in a mode of the door's own that a stop must give back.
class StoppableTerminal {
public:
    // Before the stop: the terminal's own modes back, the screen left readable.
    virtual void SuspendForStop() = 0;
    // After it: raw again and everything drawn anew. Continued in the background, the door is
    // stopped again by the kernel as it sets the modes, until it is continued in the foreground.
    virtual void ResumeAfterStop() = 0;

protected:
    ~StoppableTerminal() = default;
};

void AddStoppableTerminal(StoppableTerminal* terminal);
void RemoveStoppableTerminal(StoppableTerminal* terminal);

// Acts on a stop or continue signal that came: suspends every terminal, stops with the signal's
// own default action (so the shell sees the stop it asked for; a door whose process group has
// no shell to continue it is not stopped at all, as the kernel does for any program), and
// resumes them. A continue without a stop (after SIGSTOP, which no program can catch) resumes.
// True when it did anything.
bool ServeJobControl();

}  // namespace host
