#pragma once

#include <QColor>
#include <QLabel>

enum class T3DEffect
{
    Normal3d,
    Resit3d,
    Raised3d,
    Shadowed3d
};

// A label for the name lines of the card. It keeps its style and shade colours; for now it
// paints as a plain label.
class TmyLabel3d : public QLabel
{
    Q_OBJECT
public:
    explicit TmyLabel3d(QWidget* parent = nullptr);

    T3DEffect AStyle3D() const { return m_style; }
    void setAStyle3D(T3DEffect style);
    QColor AShadeRightBottom() const { return m_shadeRightBottom; }
    void setAShadeRightBottom(const QColor& color);
    QColor AShadeLeftTop() const { return m_shadeLeftTop; }
    void setAShadeLeftTop(const QColor& color);
    int AHShadeOffSet() const { return m_hShadeOffset; }
    void setAHShadeOffSet(int offset);
    int AVShadeOffSet() const { return m_vShadeOffset; }
    void setAVShadeOffSet(int offset);

private:
    T3DEffect m_style = T3DEffect::Normal3d;
    QColor m_shadeRightBottom{128, 128, 128};
    QColor m_shadeLeftTop{255, 255, 255};
    int m_hShadeOffset = 5;
    int m_vShadeOffset = -5;
};
