// Quantity fields come from the basket module as plain text inputs; on a
// phone they should bring up the number pad. The server still checks every
// value and says when one was not taken.
document.addEventListener('DOMContentLoaded', () => {
  const fields = document.querySelectorAll(
    'input[name^="kovBuyMe"][type="text"], input[name^="kovSBModifiableQuantity"]');
  for (const field of fields) {
    field.setAttribute('inputmode', 'numeric');
    field.setAttribute('min', '1');
    field.setAttribute('autocomplete', 'off');
  }
});
