#pragma once

#include <QLabel>

class QTextLayout;

namespace toolkit {

// A designed window's label. Its lines follow each other at the font's height, without
// the line gap a face may ask for: the designed toolkit draws a label so, and the near
// matches' gaps differ (the OpenType copy of the credits' face asks for 4 px more a line
// than its Type 1 copy, and five lines no longer fit the box). A single line is drawn as
// any label's.
class DesignLabel final : public QLabel {
public:
    using QLabel::QLabel;

    int heightForWidth(int width) const override;
    // The height its text takes at its width, as drawn.
    int textHeight() const { return textHeight(contentsRect().width()); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool drawsItsLines() const;
    int textHeight(int width) const;
    // Lays out the text in lines of `width`, each at the font's height below the last;
    // returns the height they take.
    int layOut(QTextLayout& layout, int width) const;
};

} // namespace toolkit
