# Menu commands by name, for GUI tests sourced after lib.sh. The viewer writes where each menu
# lies on the bar and what it holds to the menu trace (CORVANE_TRACE_MENUS, exported before the
# viewer starts), so no test depends on pixel positions of menus that other changes may move.

export CORVANE_TRACE_MENUS=$SCRATCH/menus.trace
: >"$CORVANE_TRACE_MENUS"

# wait_menu_shown / wait_menu_gone: the toolkit's pop-up window titled "menu".
wait_menu_shown() { wait_for_window '^menu$' >/dev/null; }

# open_bar_menu CLIENT_X: clicks the bar there and waits for the pop-up. The pointer rests
# before the press (a press arriving with the move right after wheel steps is not taken as a
# click on the bar), and a press that opened nothing is made once more.
open_bar_menu()
{
    for _ in 1 2; do
        xdotool mousemove --sync $((X + $1)) $((Y + 11)) sleep 0.3 click 1
        for _ in $(seq 30); do
            [[ -n $(find_windows '^menu$') ]] && return
            sleep 0.1
        done
    done
    wait_menu_shown
}
wait_menu_gone()
{
    for _ in $(seq 100); do
        [[ -z $(find_windows '^menu$') ]] && return 0
        sleep 0.1
    done
    return 1
}

# menu_bar_place MENU: sets MENU_X to the middle of MENU on the bar (client x), opening the
# File menu once to have the bar traced.
menu_bar_place()
{
    local line
    if ! grep -q '^bar ' "$CORVANE_TRACE_MENUS"; then
        open_bar_menu 23
        sleep 0.3
        xdotool key Escape
        wait_menu_gone || { xdotool mousemove $((X + 23)) $((Y + 11)) click 1; wait_menu_gone; }
    fi
    line=$(grep '^bar ' "$CORVANE_TRACE_MENUS" | tail -n 1)
    MENU_X=$(awk -v name="$1" '{ for (i = 2; i + 2 <= NF; i += 3) if ($i == name) print $(i + 1) + int($(i + 2) / 2) }' <<<"$line")
    [[ -n $MENU_X ]] || fail "no menu $1 on the bar: $line"
}

# menu_command MENU ITEM: opens MENU and clicks ITEM (a pattern of its text as the menu shows
# it; the first item that matches). Rows of
# the toolkit's default look: the first item's middle 37 pixels below the window's top, items
# 21 pixels high, separators 11.
menu_command()
{
    local menu=$1 item=$2 line row=37 entry found=
    menu_bar_place "$menu"
    open_bar_menu "$MENU_X"
    sleep 0.3
    line=$(grep "^menu $menu items " "$CORVANE_TRACE_MENUS" | tail -n 1)
    line=${line#"menu $menu items "}
    IFS='|' read -r -a entries <<<"$line"
    for entry in "${entries[@]}"; do
        # shellcheck disable=SC2053 # the item is a pattern
        if [[ $entry == $item ]]; then
            found=1
            break
        fi
        if [[ $entry == - ]]; then row=$((row + 11)); else row=$((row + 21)); fi
    done
    [[ -n $found ]] || fail "menu $menu has no item '$item': $line"
    xdotool mousemove $((X + MENU_X + 40)) $((Y + row)) click 1
    wait_menu_gone || fail "the menu did not close after a click on '$item'"
}
