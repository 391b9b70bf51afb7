#pragma once

#include <JuceHeader.h>

// The fades of a graph's corner selector: in while the pointer is over the graph, out when it
// leaves, and (while the owner lets it fade) out during drags and back in afterwards. Message thread.
class SelectorFades
{
public:
    explicit SelectorFades (juce::Component& s) : selector (s) {}
    ~SelectorFades() { animator.cancelAllAnimations (false); }

    void pointerEntered()
    {
        selector.toFront (false);
        animator.fadeIn (&selector, 250);
    }

    void pointerLeft (juce::Component& graph)
    {
        if (! graph.isMouseOverOrDragging (true) && selector.isVisible())
            animator.fadeOut (&selector, 1000);
    }

    void dragStarted (bool fades)
    {
        if (fades && selector.isVisible())
            animator.fadeOut (&selector, 500);
    }

    void dragEnded (bool fades)
    {
        if (fades)
            animator.fadeIn (&selector, 500);
    }

private:
    juce::Component& selector;
    juce::ComponentAnimator animator;

    JUCE_DECLARE_NON_COPYABLE (SelectorFades)
};
